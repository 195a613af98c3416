/*
 * Each frame with a pointer press casts a ray from the main camera and, if it hits this very
 * object, starts a coroutine that plays the explosion step by step. The coroutine resolves each
 * reference only when its step is due, so a part that is unset or gone by then drops just that
 * step. Start-up fills in the object's own animator and audio source and reports the gaps.
 */
#include "presentation/animation_click.h"

void animation_click::reflect(fl::ClassBuilder<animation_click>& c) {
    c.field("anim", &animation_click::anim)
        .field("source", &animation_click::source)
        .field("explosion", &animation_click::explosion)
        .field("cube", &animation_click::cube)
        .field("camera", &animation_click::camera)
        .field("blinkingText", &animation_click::blinkingText)
        .field("blast", &animation_click::blast);
}
FL_REGISTER_COMPONENT(animation_click);

fl::GameObject* animation_click::RayCastOnPointer(fl::World& world) {
    const fl::Camera* main = fl::Camera::main(world);
    if (!main) return nullptr;
    auto hit = world.service<fl::PhysicsWorld>().raycast(*main, world.input().pointerPosition(), 1000.0f,
                                                         fl::kDefaultRaycastMask);
    // A hit at distance 0 counts as a miss, and the negated comparison turns down NaN as well.
    if (!hit || !(hit->distance > 0.0f)) return nullptr;
    return hit->object.get();
}

fl::GameObject* animation_click::RayCastOnPointer() {
    fl::World* world = fl::World::current();
    return world ? RayCastOnPointer(*world) : nullptr;
}

void animation_click::start() {
    // A component on this object replaces whatever the field held; without one, the designer's
    // reference stays.
    if (auto* own = gameObject().getComponent<fl::Animator>()) anim = own;
    if (auto* own = gameObject().getComponent<fl::AudioSource>()) source = own;
    // A missing part leaves its step out; the rest of the sequence still plays.
    requireSet(static_cast<bool>(anim), "anim");
    requireSet(static_cast<bool>(source), "source");
    requireSet(static_cast<bool>(explosion), "explosion");
    requireSet(static_cast<bool>(cube), "cube");
    requireSet(static_cast<bool>(camera), "camera");
    requireSet(static_cast<bool>(blinkingText), "blinkingText");
}

void animation_click::requireSet(bool set, const char* field) {
    if (!set) world().reportError(fl::describe(*this) + ": " + field + ": not set, the explosion sequence skips it");
}

void animation_click::update() {
    // Checked here rather than inside a routine started every frame: the same behaviour, without
    // making a routine per frame.
    if (!world().input().pointerDown()) return;
    // Compared by address, so a hit reported on a child or parent object does not count, and
    // neither does nullptr for a miss.
    if (RayCastOnPointer(world()) != &gameObject()) return;
    startRoutine(Explode());
}

fl::Routine animation_click::Explode() {
    if (fl::Animator* a = anim.get()) a->setTrigger("Active");
    co_await fl::waitSeconds(0.2f);
    if (fl::ParticleSystem* p = explosion.get()) p->play();
    if (BlastEffect* b = blast.get()) b->Play();
    if (fl::GameObject* model = cube.get()) model->setActive(false);
    // The waits add up: the burst comes at 0.2 s, the sound at 0.6 s.
    co_await fl::waitSeconds(0.4f);
    if (fl::AudioSource* s = source.get()) s->play();
    co_await fl::waitSeconds(0.1f);
    if (CameraShake* shake = camera.get()) shake->shouldShake = true;
    if (Blink* text = blinkingText.get()) text->stopBlinking();
}
