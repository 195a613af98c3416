#pragma once
// Application-level state the game sets or reads. The headless backend has no device and only records
// what was asked; the desktop backend acts on it.

namespace fl {

enum class LoadingPriority { Low, BelowNormal, Normal, High };

struct Application {
    bool focused = true;
    bool quitRequested = false;
    // Frames per second the game asks for; -1 lets the platform choose.
    int targetFrameRate = -1;
    // Keep the screen awake while the game runs.
    bool neverSleep = false;
    // The pointer is held in the window and reports only relative motion ("Mouse X"/"Mouse Y"), as in
    // mouse look; `cursorVisible` hides or shows the pointer.
    bool cursorLocked = false;
    bool cursorVisible = true;
    LoadingPriority backgroundLoadingPriority = LoadingPriority::Normal;
};

} // namespace fl
