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
    spawn(burstCount);
}

void ParticleSystem::stop() {
    playing_ = false;
    emitting_ = false;
}

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::emit(int count) { spawn(count); }

void ParticleSystem::simulate(float seconds) {
    if (seconds < 0.0f) seconds = 0.0f;
    const Vec3 fall(0.0f, -gravity * seconds, 0.0f);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += seconds;
        if (p.age >= lifetime) {
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity += fall;
        p.position += p.velocity * seconds;
        ++i;
    }

    if (emitting_) {
        // A one-cycle system emits only for what is left of its cycle.
        const float active = looping ? seconds : std::clamp(duration - cycleTime_, 0.0f, seconds);
        emitDebt_ += std::max(0.0f, emissionRate) * active;
        const float whole = std::floor(emitDebt_);
        emitDebt_ -= whole;
        spawn(static_cast<int>(std::min(whole, static_cast<float>(std::max(0, maxParticles)))));
        cycleTime_ += seconds;
        if (cycleTime_ >= duration) {
            if (looping && duration > 0.0f) {
                // A new cycle begins with its burst (once, even after a frame longer than a cycle).
                cycleTime_ = std::fmod(cycleTime_, duration);
                spawn(burstCount);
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
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::spawn(int count) {
    if (count <= 0) return;
    const Vec3 origin = transform().position();
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        // A uniform direction on the unit sphere.
        const float z = random() * 2.0f - 1.0f;
        const float phi = random() * 6.28318531f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        Particle p;
        p.position = origin;
        p.velocity = Vec3(r * std::cos(phi), r * std::sin(phi), z) * speed;
        particles_.push_back(p);
    }
}

} // namespace fl
