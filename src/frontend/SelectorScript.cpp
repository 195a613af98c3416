/*
 * Shows one bomb at a time on a row of stands and steps through the unlocked ones while the camera
 * glides along. The selected index counts from 0, but stands, models and levels count from 1, so 1
 * is added wherever the index becomes a number. Next and Previous check the limits and the running
 * glide, then step moves the index, starts the glide and swaps the model. Replaying and sharing
 * act on the bomb selected at that moment.
 */
#include "frontend/SelectorScript.h"

#include <algorithm>

#include "audio/AudioManager.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"
#include "share/GameShare.h"

namespace {

// The bomb number is appended directly: bomb 3 loads "Prefabs/Bomb Gallery Prefabs/level3".
constexpr const char* kModelPath = "Prefabs/Bomb Gallery Prefabs/level";

} // namespace

void SelectorScript::reflect(fl::ClassBuilder<SelectorScript>& c) {
    c.field("transitionTime", &SelectorScript::transitionTime)
        .field("rotationSpeed", &SelectorScript::rotationSpeed)
        .field("offset", &SelectorScript::offset)
        .field("transitionInProgress", &SelectorScript::transitionInProgress)
        .field("LevelProgress", &SelectorScript::LevelProgress)
        .field("selectedIndex", &SelectorScript::selectedIndex)
        .field("activeBomb", &SelectorScript::activeBomb)
        .op("Next", &SelectorScript::Next)
        .op("Previous", &SelectorScript::Previous)
        .op("replayLevel", &SelectorScript::replayLevel)
        .op("GetBombNumber", &SelectorScript::GetBombNumber)
        .op("DestroyActiveBomb", &SelectorScript::DestroyActiveBomb)
        .op("getLinkForLevel", &SelectorScript::getLinkForLevel)
        .op("ShareOnFacebook", &SelectorScript::ShareOnFacebook);
}
FL_REGISTER_COMPONENT(SelectorScript);

void SelectorScript::awake() {
    // Bomb 1 is always open, so it is on show from the first drawn frame.
    activeBomb = GetBombNumber(selectedIndex + 1);
}

void SelectorScript::start() {
    fl::Preferences& prefs = world().prefs();
    if (prefs.hasKey(progression::kLastUnlockedLevel)) {
        LevelProgress = prefs.getInt(progression::kLastUnlockedLevel);
    } else {
        // With nothing stored only bomb 1 is open, and the key is written so that later reads find
        // it.
        LevelProgress = 1;
        prefs.setInt(progression::kLastUnlockedLevel, 1);
    }
    fl::GameObject* manager = world().find("AudioManager");
    audioManager = manager ? manager->getComponent<AudioManager>() : nullptr;
    swipes_ = &world().service<fl::SwipeDetector>();
}

void SelectorScript::update() {
    if (swipes_) {
        if (swipes_->swipedLeft()) Next();
        if (swipes_->swipedRight()) Previous();
    }
    if (fl::GameObject* model = activeBomb.get())
        model->transform().rotateSelf(fl::Vec3(0.0f, rotationSpeed * world().time().deltaTime, 0.0f));
}

void SelectorScript::click() const {
    if (AudioManager* manager = audioManager.get()) manager->playGeneralSelect();
}

void SelectorScript::Next() {
    // The stored progress never passes the last level, but a store edited by hand could: there is no
    // bomb beyond it to show.
    const int last = std::min(LevelProgress, progression::kLastLevel);
    // With a progress of 3 the highest index is 2: there 2 + 1 >= 3 returns. A step during a glide
    // is dropped, not queued.
    if (selectedIndex + 1 >= last || transitionInProgress) return;
    step(+1);
}

void SelectorScript::Previous() {
    if (selectedIndex <= 0 || transitionInProgress) return;
    step(-1);
}

// Checks no limits itself; the callers have done so. Without a main camera the model still
// changes, only the glide is left out.
void SelectorScript::step(int direction) {
    click();
    selectedIndex += direction;
    if (fl::Camera* camera = fl::Camera::main(world())) {
        // Measured from where the camera stands now, so it relies on the previous glide having
        // ended exactly on its target. With an offset of 10 and the camera at x 20, a step forward
        // aims at 30.
        const fl::Vec3 target =
            camera->transform().localPosition() + fl::Vec3(offset * static_cast<float>(direction), 0.0f, 0.0f);
        startRoutine(MoveCamera(target, transitionTime));
    } else {
        world().reportError(fl::describe(*this) + ": no main camera in the scene to glide to bomb " +
                            std::to_string(selectedIndex + 1));
    }
    DestroyActiveBomb();
    activeBomb = GetBombNumber(selectedIndex + 1);
}

// Holds transitionInProgress from its first step to its last, which keeps Next and Previous out. A
// duration of 0 skips the loop and puts the camera on the target at once.
fl::Routine SelectorScript::MoveCamera(fl::Vec3 target, float duration) {
    fl::Camera* camera = fl::Camera::main(world());
    // The object is held by reference because it may be destroyed between two frames of the glide;
    // a bare pointer would then dangle.
    const fl::ObjectRef cameraObject = camera ? &camera->gameObject() : nullptr;
    transitionInProgress = true;
    float elapsed = 0.0f;
    const fl::Vec3 from = cameraObject ? cameraObject->transform().localPosition() : target;
    while (elapsed < duration) {
        fl::GameObject* obj = cameraObject.get();
        // The camera went away mid-glide: the gallery must not stay locked.
        if (!obj) break;
        obj->transform().setLocalPosition(glm::mix(from, target, elapsed / duration));
        elapsed += world().time().deltaTime;
        co_await fl::nextFrame();
    }
    // The loop's last blend falls short of the target, since elapsed is still below the duration
    // there. Landing exactly keeps the error from adding up over many steps.
    if (fl::GameObject* obj = cameraObject.get()) obj->transform().setLocalPosition(target);
    transitionInProgress = false;
}

fl::GameObject* SelectorScript::GetBombNumber(int number) {
    const std::string standName = "Bomb" + std::to_string(number);
    fl::GameObject* stand = world().find(standName);
    if (!stand) {
        world().reportError(world().activeScene() + ": " + fl::describe(*this) + ": no stand \"" + standName +
                            "\" for bomb " + std::to_string(number));
        return nullptr;
    }
    fl::Transform& frame = stand->transform();
    const fl::Vec3 at = frame.localPosition();
    // The place comes from the number and not from the stand's current x, so repeated visits do
    // not shift it. With an offset of 10, bomb 3 stands at x 20, two camera steps from bomb 1.
    frame.setLocalPosition(fl::Vec3(offset * static_cast<float>(number - 1), at.y, at.z));
    // A missing or broken model file is reported by the loader, naming the file.
    return fl::Resources::instantiate(world(), kModelPath + std::to_string(number), stand);
}

// Harmless when no model is shown: the destroy is skipped and the reference ends up empty either
// way.
void SelectorScript::DestroyActiveBomb() {
    if (fl::GameObject* model = activeBomb.get()) world().destroy(model);
    fl::Resources::unloadUnused(world());
    activeBomb.reset();
}

void SelectorScript::replayLevel() {
    click();
    const int n = selectedIndex + 1;
    // Stored before the scene change because the defusal and next-level rules work from this key.
    // Index 4 stores 5 and loads "Level_5".
    world().prefs().setInt(progression::kCurrentLevel, n);
    fl::Log::line("Starting level: " + std::to_string(n));
    progression::loadScene(world(), progression::levelScene(n));
}

std::string SelectorScript::getLinkForLevel() {
    const std::string link = fl::shareLinkFromSettings(world(), "index.php/bombshare", selectedIndex + 1);
    if (!link.empty()) fl::Log::value("Sharing link:", link);
    return link;
}

void SelectorScript::ShareOnFacebook() {
    // The dialog may close after the gallery is gone, so the answer must not need this component alive.
    gameshare::shareLink(world(), getLinkForLevel(), &SelectorScript::ShareCallback);
}

void SelectorScript::ShareCallback(const fl::ShareResult& result) {
    gameshare::logResult(result);
}
