#pragma once
// Particle systems: emission settings and a small simulation of the live particles (positions, ages), so
// headless runs and tests can see what an effect does and the renderer only draws what is there.

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

struct Particle {
    Vec3 position{0.0f};  // world
    Vec3 velocity{0.0f};  // world units per second
    float age = 0.0f;     // seconds since it was emitted
    float lifetime = 1.0f;  // seconds this one lives (the system's lifetime, varied by lifetimeSpread)
    float sizeScale = 1.0f;  // its own factor on the system's size (varied by sizeSpread)
};

// Where particles start and which way they fly, in the system object's own axes.
enum class ParticleShape {
    Sphere = 0,  // from the centre, in any direction
    Ring = 1,    // from the centre, outward in the object's x-z plane (a shock ring)
    Disc = 2,    // from random points of a disc of `radius` in the x-z plane, outward and up
    Cone = 3,    // from the centre, within `coneAngle` degrees of the object's +y
};

// How a particle's colour meets what is behind it.
enum class ParticleBlend {
    Additive = 0,  // adds light: fire, sparks, flashes
    Alpha = 1,     // covers by its alpha: smoke, debris
};

class ParticleSystem : public Component {
public:
    static void reflect(ClassBuilder<ParticleSystem>& c);

    // Seconds of one emission cycle.
    float duration = 1.0f;
    // Cycles repeat until stopped; otherwise emission ends after one cycle.
    bool looping = true;
    // Particles per second while emitting.
    float emissionRate = 10.0f;
    // Particles emitted at once at the start of every cycle.
    int burstCount = 0;
    // Seconds each particle lives.
    float lifetime = 1.0f;
    // Start speed, world units per second, in a random direction.
    float speed = 1.0f;
    // Particle size, world units across.
    float size = 0.1f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // Downward acceleration, world units per second squared.
    float gravity = 0.0f;
    // Live particles at most; more are not emitted.
    int maxParticles = 1000;
    // Starts playing when the component is created.
    bool playOnAwake = true;
    // Colour and size at the end of a particle's life; a particle goes from `color` and `size` to these.
    // A negative endSize keeps `size` throughout; endColor's default keeps `color` (see hasEndColor).
    Color endColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool hasEndColor = false;
    float endSize = -1.0f;
    // ParticleShape as its number.
    int shape = static_cast<int>(ParticleShape::Sphere);
    // World units: the disc's radius for ParticleShape::Disc.
    float radius = 0.0f;
    // Degrees from +y for ParticleShape::Cone.
    float coneAngle = 30.0f;
    // Fractions 0..1 by which each particle's speed, lifetime and size vary at random below the set value.
    float speedSpread = 0.0f;
    float lifetimeSpread = 0.0f;
    float sizeSpread = 0.0f;
    // Velocity lost per second, as a fraction (air drag on smoke and debris); 0 keeps it.
    float drag = 0.0f;
    // ParticleBlend as its number.
    int blend = static_cast<int>(ParticleBlend::Additive);
    // Multiplies burstCount and emissionRate (a game's graphics tier thins effects out); 0..1.
    float emissionScale = 1.0f;

    // Starts emitting from the beginning of a cycle, the cycle's burst at once; a playing system restarts
    // its cycle (live particles stay).
    void play();
    // Stops emitting; live particles live out their lifetime.
    void stop();
    // Removes every live particle.
    void clear();
    // Emits `count` particles now, playing or not.
    void emit(int count);
    // Advances the simulation by `seconds` (the per-frame step does this with the frame's game time).
    void simulate(float seconds);

    // From play() until stop(), or until a one-cycle system has emitted and its last particle died.
    bool isPlaying() const { return playing_; }
    // Emission running: from play() to stop() or, for a one-cycle system, to the end of its cycle.
    bool isEmitting() const { return emitting_; }
    // Live particles now.
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // The live particles, in no particular order (what the renderer draws).
    const std::vector<Particle>& particles() const { return particles_; }
    // Seconds into the current emission cycle.
    float cycleTime() const { return cycleTime_; }
    // Times play() was called.
    int playCount() const { return playCount_; }
    // A particle's colour and size (world units across) at its age, as they are drawn.
    Color colorAt(const Particle& p) const;
    float sizeAt(const Particle& p) const;
    // Seeds this system's own random sequence (effects never draw on the game's).
    void seed(uint32_t value) { rng_ = value ? value : 0x9e3779b9u; }

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    void spawn(int count);
    int scaled(int count) const;
    float vary(float spread);
    Vec3 direction(Vec3& offset);
    float random();
    std::vector<Particle> particles_;
    float cycleTime_ = 0.0f;
    float emitDebt_ = 0.0f;  // fractional particles owed by the rate
    bool playing_ = false;
    bool emitting_ = false;
    int playCount_ = 0;
    uint32_t rng_ = 0x9e3779b9u;
};

} // namespace fl
