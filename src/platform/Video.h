#pragma once
// Video players: a file below the content folder played full screen on a camera's view.
//
// - Video time is game time (scaled by the time scale), advanced in the player's per-frame step; a
//   disabled player, or one on an inactive object, holds its picture. Nothing in the game changes the
//   time scale, so game and real time agree in play; a time scale of 0 freezes videos with the game.
// - `play` shows the first picture in the frame it is called; time moves on from the next frame, so a
//   video of length L ends in the first frame at least L game seconds after the one that played it.
// - The end event `onLoopPointReached` is raised when a video that does not loop reaches its end (it
//   then stops, stays prepared and holds its last picture; `play` starts it again from the beginning),
//   and each time a looping video wraps round to its start. The game's end handlers sit on videos that do
//   not loop; a handler that must tell the two apart reads `isLooping`.
// - A missing or unreadable file, or none, is reported once per player and file (file, object) and gives
//   a video that ends at once: each `play` raises the end event once, at the player's next per-frame step.
// - Headless, the video service (platform/headless/HeadlessVideoService.h) decodes nothing: it reads each
//   file's real length, picture size and rate (MediaProbe) and records every play. A backend installs its
//   own before any scene starts (players keep the service they first used).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Camera.h"
#include "platform/Component.h"
#include "platform/MediaProbe.h"
#include "platform/Registry.h"
#include "platform/World.h"

namespace fl {

class VideoPlayer;

// How a video's picture fills a view whose shape differs from its own.
enum class VideoAspect {
    Stretch = 0,     // the whole picture over the whole view, squeezed as needed
    FitInside = 1,   // the whole picture, its shape kept, centred; the rest of the view left as it is
    FitOutside = 2,  // the whole view, the picture's shape kept, centred; what overhangs is cut off
};

// Where a `videoWidth` x `videoHeight` picture goes in a `viewWidth` x `viewHeight` view: the drawn
// rectangle as fractions of the view (x0, y0, x1, y1 from the bottom left) and the part of the picture
// it shows (u0, v0, u1, v1, 0..1 across and down from the top left).
struct VideoPlacement {
    Vec4 rect{0.0f, 0.0f, 1.0f, 1.0f};
    Vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
};
VideoPlacement placeVideo(VideoAspect mode, float videoWidth, float videoHeight, float viewWidth, float viewHeight);

// A decoded picture, 8-bit RGBA rows from the top, `width * 4` bytes a row. `serial` changes whenever
// the pixels do, so a renderer uploads a picture only once.
struct VideoFrame {
    int width = 0;
    int height = 0;
    const unsigned char* rgba = nullptr;
    unsigned long long serial = 0;
};

// Opens and decodes the players' files.
class VideoService : public Service {
public:
    // A world without a backend: the headless service (made in platform/headless, see World.h).
    static std::unique_ptr<VideoService> makeDefault(World& world);

    // Opens `player.file` for the player: its length (seconds), picture size (pixels) and rate (frames
    // per second) into `info`; false with `error` set to the reason when it cannot.
    virtual bool open(VideoPlayer& player, MediaInfo& info, std::string& error) = 0;
    // The picture at the player's current time is decoded; playback waits for the first one when the
    // player's `waitForFirstFrame` is set.
    virtual bool frameReady(const VideoPlayer& player) const = 0;
    // Playback begins or resumes at `player.time()`.
    virtual void play(VideoPlayer& player) = 0;
    // Playback is held (paused, stopped or at its end).
    virtual void pause(VideoPlayer& player) = 0;
    // The player moved on to `player.time()` this frame: the picture for that time is wanted.
    virtual void show(VideoPlayer& player) = 0;
    // The player lets its file go (a new file, or the player is destroyed).
    virtual void close(VideoPlayer& player) = 0;
    // The picture the player shows now, or nullptr when there is none (headless: never). Valid until the
    // next call of any of this service's functions.
    virtual const VideoFrame* currentFrame(const VideoPlayer&) const { return nullptr; }
};

// Plays a video file on a camera's view. Designer fields as below; operations "Play", "Pause", "Stop"
// and "Prepare" for timelines and buttons.
class VideoPlayer : public Component {
public:
    static void reflect(ClassBuilder<VideoPlayer>& c);

    using Handler = std::function<void(VideoPlayer&)>;

    // A new file takes effect at the next prepare or play.
    AssetPath file;
    // Plays in the creation step when a file is set (code that adds a player calls play itself).
    bool playOnAwake = true;
    bool isLooping = false;
    // Time waits until the first picture is decoded (always at once headless).
    bool waitForFirstFrame = true;
    // The camera whose view shows the video; empty: the main camera.
    Ref<Camera> targetCamera;
    // Drawn over the scene's objects (under the user interface) instead of behind them.
    bool renderOverScene = false;
    // How the picture meets a view of another shape (a phone held upright): VideoAspect.
    int aspectRatio = 0;

    // End handlers, called in order with the player (see the top of this file). Handlers added while the
    // event is raised are called from the next one on.
    std::vector<Handler> onLoopPointReached;

    // Opens the file: length, picture size and rate become known. Done again when `file` changes.
    void prepare();
    // The file is open and can play; false before `prepare` and for a file that cannot be read.
    bool isPrepared() const { return prepared_; }
    // Plays from where it is held, or from the start when stopped or at the end; prepares first.
    void play();
    // Holds the picture; `play` goes on from here.
    void pause();
    // Back to the start, not playing (stays prepared).
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    // Seconds into the video (game time).
    double time() const { return time_; }
    // Seconds the video lasts; 0 before it is prepared or when it cannot be read.
    double length() const { return prepared_ ? info_.duration : 0.0; }
    // Picture size in pixels and frames per second, once prepared.
    int width() const { return info_.width; }
    int height() const { return info_.height; }
    double frameRate() const { return info_.frameRate; }
    // Index of the picture shown at `time()`, from 0.
    long long frame() const;
    // The camera that shows the video: `targetCamera`, or the main camera when that is empty (nullptr
    // when the scene has none).
    Camera* camera() const;
    // The file could not be read; `error` says why.
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    VideoService& service();
    void fail(const std::string& why);
    void raiseLoopPoint();

    VideoService* service_ = nullptr;
    std::string openedPath_;
    bool opened_ = false;  // prepare ran for `openedPath_`, with or without success
    bool prepared_ = false;
    bool failed_ = false;
    std::string error_;
    MediaInfo info_;
    bool playing_ = false;
    bool paused_ = false;
    bool waiting_ = false;      // for the first picture
    bool endPending_ = false;   // a file that cannot be read ends at the next per-frame step
    double time_ = 0.0;
    long long playFrame_ = -1;  // the frame `play` was called in
};

} // namespace fl
