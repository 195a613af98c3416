#pragma once
// Resumable routines: C++ coroutines that a component starts and the world resumes on the main thread,
// once per frame after the per-frame step (see World.h for the exact point). A routine waits with
//
//     co_await fl::waitSeconds(0.25f);       // game time (scaled)
//     co_await fl::waitSecondsOnSchedule(0.25f);  // same, less the lateness of the routine's last timed wait
//     co_await fl::waitRealSeconds(0.25f);   // real time, ignores the time scale
//     co_await fl::nextFrame();              // resumes at the same point of the next frame
//     co_await fl::waitLoad(operation);      // until an asynchronous scene load reports done
//
// and ends with its owner: destroying the component, or deactivating its object, stops it.

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace fl {

class AsyncLoad;

struct RoutineWait {
    enum class Kind { None, Seconds, RealSeconds, Frame, Load };
    Kind kind = Kind::None;
    double amount = 0;                // seconds for the timed waits
    std::shared_ptr<AsyncLoad> load;  // for Load
    // A Seconds wait that gives back how late the routine's previous Seconds wait ended (a frame at most:
    // waits end on the first frame at or past their time), so a run of waits lasts their sum however the
    // frames fall, instead of a frame longer per wait.
    bool onSchedule = false;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

private:
    Handle handle_;
};

struct RoutineAwait {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};

inline RoutineAwait waitSeconds(float seconds) { return {{RoutineWait::Kind::Seconds, seconds, {}, false}}; }
inline RoutineAwait waitSecondsOnSchedule(float seconds) { return {{RoutineWait::Kind::Seconds, seconds, {}, true}}; }
inline RoutineAwait waitRealSeconds(float seconds) { return {{RoutineWait::Kind::RealSeconds, seconds, {}, false}}; }
inline RoutineAwait nextFrame() { return {{RoutineWait::Kind::Frame, 0, {}, false}}; }
inline RoutineAwait waitLoad(std::shared_ptr<AsyncLoad> load) { return {{RoutineWait::Kind::Load, 0, std::move(load), false}}; }

} // namespace fl
