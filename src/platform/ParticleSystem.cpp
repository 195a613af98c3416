/*
 * Simulates short-lived particles and keeps the live ones in one vector that the renderer reads.
 * Each update runs simulate, which first ages and moves the existing particles and then emits new
 * ones from the rate and the cycle's burst. play, emit and simulate all create particles through
 * spawn, which enforces the cap and draws start values from a private random sequence. The playing
 * and emitting flags steer emission alone; live particles keep moving whatever they say.
 */
#include "platform/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"

namespace fl {

void ParticleSystem::reflect(ClassBuilder<ParticleSystem>& c) {
    c.field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("speed", &ParticleSystem::speed)
        .field("size", &ParticleSystem::size)
        .field("color", &ParticleSystem::color)
        .field("gravity", &ParticleSystem::gravity)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("endColor", &ParticleSystem::endColor)
        .field("hasEndColor", &ParticleSystem::hasEndColor)
        .field("endSize", &ParticleSystem::endSize)
        .field("shape", &ParticleSystem::shape)
        .field("radius", &ParticleSystem::radius)
        .field("coneAngle", &ParticleSystem::coneAngle)
        .field("speedSpread", &ParticleSystem::speedSpread)
        .field("lifetimeSpread", &ParticleSystem::lifetimeSpread)
        .field("sizeSpread", &ParticleSystem::sizeSpread)
        .field("drag", &ParticleSystem::drag)
        .field("blend", &ParticleSystem::blend)
        .field("emissionScale", &ParticleSystem::emissionScale)
        .op("Play", &ParticleSystem::play)
        .op("Stop", &ParticleSystem::stop)
        .op("Clear", &ParticleSystem::clear)
        .op("Emit", &ParticleSystem::emit);
}
FL_REGISTER_COMPONENT(ParticleSystem);

void ParticleSystem::awake() {
    // Storage for the most there can be, so emitting never allocates during play.
    particles_.reserve(static_cast<size_t>(std::max(0, maxParticles)));
    world().service<RenderList>().add(this);
    if (playOnAwake) play();
}

void ParticleSystem::onDestroy() {
    if (auto* list = world().findService<RenderList>()) list->remove(this);
}

void ParticleSystem::update() { simulate(world().time().deltaTime); }

void ParticleSystem::play() {
    ++playCount_;
    playing_ = true;
    emitting_ = true;
    cycleTime_ = 0.0f;
    emitDebt_ = 0.0f;
    spawn(scaled(burstCount));
}

void ParticleSystem::stop() {
    // Both flags drop at once, so isPlaying() is already false while the remaining particles are
    // still being simulated.
    playing_ = false;
    emitting_ = false;
}

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::emit(int count) { spawn(count); }

// A count of 10 at scale 0.25 gives 2.5, rounded to 3; at scale 0 it still gives 1. Counts passed
// to emit() are not scaled.
int ParticleSystem::scaled(int count) const {
    if (count <= 0) return 0;
    const float s = std::clamp(emissionScale, 0.0f, 1.0f);
    // A thinned burst keeps at least one particle, so an effect never silently vanishes.
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(count) * s)));
}

Color ParticleSystem::colorAt(const Particle& p) const {
    // A lifetime of zero or less counts as fully aged, which avoids dividing by zero. With the
    // default fade below, t = 0.75 leaves half the alpha.
    const float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    if (hasEndColor) return color + (endColor - color) * t;
    // Without an end colour it fades out over the second half of its life.
    const float fade = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2.0f;
    return Color(Vec3(color), color.a * fade);
}

float ParticleSystem::sizeAt(const Particle& p) const {
    const float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    const float end = endSize < 0.0f ? size : endSize;
    return (size + (end - size) * t) * p.sizeScale;
}

void ParticleSystem::simulate(float seconds) {
    if (seconds < 0.0f) seconds = 0.0f;
    const Vec3 fall(0.0f, -gravity * seconds, 0.0f);
    // Drag is linear per step: a drag of 2 over 0.1 s keeps 0.8 of the velocity. The clamp stops a
    // long step from reversing the motion.
    const float keep = std::clamp(1.0f - drag * seconds, 0.0f, 1.0f);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += seconds;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put, so the one moved here is still aged
            // and moved in this step.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity = p.velocity * keep + fall;
        p.position += p.velocity * seconds;
        ++i;
    }

    if (emitting_) {
        // A one-cycle system emits only for what is left of its cycle.
        const float active = looping ? seconds : std::clamp(duration - cycleTime_, 0.0f, seconds);
        // At rate 10 and full scale, steps of 0.016 s add 0.16 each; the seventh reaches 1.12,
        // emits one particle and carries 0.12 over. Without the carry, short steps would emit
        // nothing.
        emitDebt_ += std::max(0.0f, emissionRate) * std::clamp(emissionScale, 0.0f, 1.0f) * active;
        const float whole = std::floor(emitDebt_);
        emitDebt_ -= whole;
        // Particles beyond maxParticles are cut here and, as the whole part has already left
        // emitDebt_, are not owed later, so a full system builds up no backlog.
        spawn(static_cast<int>(std::min(whole, static_cast<float>(std::max(0, maxParticles)))));
        cycleTime_ += seconds;
        if (cycleTime_ >= duration) {
            // With duration 1, a cycle time of 2.3 wraps to 0.3 after a single burst. A looping
            // system with zero duration takes neither branch: it goes on emitting by rate, without
            // repeated bursts.
            if (looping && duration > 0.0f) {
                // A new cycle begins with its burst (once, even after a frame longer than a cycle).
                cycleTime_ = std::fmod(cycleTime_, duration);
                spawn(scaled(burstCount));
            } else if (!looping) {
                cycleTime_ = duration;
                emitting_ = false;
            }
        }
    }
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

float ParticleSystem::random() {
    // xorshift32: cheap, and the game's own random sequence stays untouched by effects.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to, but not including, 1.
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

Vec3 ParticleSystem::direction(Vec3& offset) {
    offset = Vec3(0.0f);
    switch (static_cast<ParticleShape>(shape)) {
    case ParticleShape::Ring: {
        const float phi = random() * 6.28318531f;
        return {std::cos(phi), 0.0f, std::sin(phi)};
    }
    case ParticleShape::Disc: {
        const float phi = random() * 6.28318531f;
        // The square root spreads points evenly over the area: a draw of 0.25 gives r = 0.5, and
        // the inner half of the radius holds a quarter of the disc. Flight is straight up at the
        // centre, 45 degrees outward at the rim.
        const float r = std::sqrt(random());
        const Vec3 out(std::cos(phi), 0.0f, std::sin(phi));
        offset = out * (r * std::max(0.0f, radius));
        return glm::normalize(out * r + Vec3(0.0f, 1.0f, 0.0f));
    }
    case ParticleShape::Cone: {
        const float cosMax = std::cos(glm::radians(std::clamp(coneAngle, 0.0f, 180.0f)));
        // Picking the height evenly between cosMax and 1 covers the spherical cap evenly; picking
        // the angle evenly would crowd particles around the axis.
        const float y = 1.0f - random() * (1.0f - cosMax);
        const float phi = random() * 6.28318531f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        return {r * std::cos(phi), y, r * std::sin(phi)};
    }
    case ParticleShape::Sphere:
    default: {
        // A uniform direction on the unit sphere.
        const float z = random() * 2.0f - 1.0f;
        const float phi = random() * 6.28318531f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return {r * std::cos(phi), r * std::sin(phi), z};
    }
    }
}

float ParticleSystem::vary(float spread) {
    // No draw without a spread, so a system without one keeps the sequence it always had.
    return spread > 0.0f ? 1.0f - std::min(spread, 1.0f) * random() : 1.0f;
}

void ParticleSystem::spawn(int count) {
    if (count <= 0) return;
    const Vec3 origin = transform().position();
    const Quat turn = transform().rotation();
    // A sphere's directions are uniform, so turning them with the object would change nothing.
    const bool local = static_cast<ParticleShape>(shape) != ParticleShape::Sphere;
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Vec3 offset;
        Vec3 dir = direction(offset);
        if (local) {
            dir = turn * dir;
            offset = turn * offset;
        }
        Particle p;
        p.position = origin + offset;
        // Draws run in a fixed order (direction, speed, lifetime, size); reordering them changes
        // what a given seed produces.
        p.velocity = dir * (speed * vary(speedSpread));
        p.lifetime = lifetime * vary(lifetimeSpread);
        p.sizeScale = vary(sizeSpread);
        particles_.push_back(p);
    }
}

} // namespace fl
