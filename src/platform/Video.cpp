/*
 * Works out where a video's picture lies in a view and runs each player's playback on game time.
 * prepare opens the file through the world's video service and leaves the player either prepared
 * or failed; play, pause and stop then switch flags and the position. update alone moves the
 * position forward, asks the service for the picture at that time and raises the end event. The
 * position is set before the service is called, because the service reads it from the player.
 */
#include "platform/Video.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "platform/GameObject.h"

namespace fl {

VideoPlacement placeVideo(VideoAspect mode, float videoWidth, float videoHeight, float viewWidth, float viewHeight) {
    VideoPlacement p;
    // Written as a negated test so that a NaN size also ends here, before the divisions.
    if (mode == VideoAspect::Stretch || !(videoWidth > 0.0f && videoHeight > 0.0f && viewWidth > 0.0f && viewHeight > 0.0f))
        return p;
    // The picture's width over the view's, with both scaled to the view's height.
    const float across = (videoWidth / videoHeight) / (viewWidth / viewHeight);
    // A 16:9 video in a 4:3 view has across = 1.333, so h = 0.75 and the picture fills heights
    // 0.125 to 0.875.
    if (mode == VideoAspect::FitInside) {
        if (across > 1.0f) {
            const float h = 1.0f / across;
            p.rect = {0.0f, 0.5f - h * 0.5f, 1.0f, 0.5f + h * 0.5f};
        } else {
            p.rect = {0.5f - across * 0.5f, 0.0f, 0.5f + across * 0.5f, 1.0f};
        }
    } else if (across > 1.0f) {
        const float w = 1.0f / across;
        p.uv = {0.5f - w * 0.5f, 0.0f, 0.5f + w * 0.5f, 1.0f};
    } else {
        // Here across is the share of the picture's height that stays visible: 0.75 shows v from
        // 0.125 to 0.875.
        p.uv = {0.0f, 0.5f - across * 0.5f, 1.0f, 0.5f + across * 0.5f};
    }
    return p;
}

// ---- player

void VideoPlayer::reflect(ClassBuilder<VideoPlayer>& c) {
    c.field("file", &VideoPlayer::file)
        .field("playOnAwake", &VideoPlayer::playOnAwake)
        .field("isLooping", &VideoPlayer::isLooping)
        .field("waitForFirstFrame", &VideoPlayer::waitForFirstFrame)
        .field("targetCamera", &VideoPlayer::targetCamera)
        .field("renderOverScene", &VideoPlayer::renderOverScene)
        .field("aspectRatio", &VideoPlayer::aspectRatio)
        .op("Play", &VideoPlayer::play)
        .op("Pause", &VideoPlayer::pause)
        .op("Stop", &VideoPlayer::stop)
        .op("Prepare", &VideoPlayer::prepare);
}
FL_REGISTER_COMPONENT(VideoPlayer);

VideoService& VideoPlayer::service() {
    if (!service_) service_ = &world().service<VideoService>();
    return *service_;
}

void VideoPlayer::fail(const std::string& why) {
    failed_ = true;
    error_ = why;
    const std::string where = fmt::format("object \"{}\": VideoPlayer.file:", gameObject().path());
    if (file.empty()) world().reportError(fmt::format("{} {}", where, why));
    else world().reportError(fmt::format("{}: {} cannot play this video: {}", world().content().asset(file.path).string(), where, why));
}

void VideoPlayer::prepare() {
    // A failed file counts as opened too, so it is neither tried nor reported again until the path
    // changes.
    if (opened_ && file.path == openedPath_) return;
    if (opened_) {
        // This also runs after a failed open, so close must accept a player with nothing open.
        if (playing_) service().pause(*this);
        service().close(*this);
    }
    opened_ = true;
    openedPath_ = file.path;
    prepared_ = failed_ = playing_ = paused_ = waiting_ = endPending_ = false;
    error_.clear();
    info_ = MediaInfo();
    time_ = 0.0;

    if (file.empty()) return fail("no video file set");
    if (!Content::staysInside(file.path)) return fail("not below the content folder");
    MediaInfo info;
    std::string why;
    if (!service().open(*this, info, why)) return fail(why);
    if (!info.hasVideo) {
        service().close(*this);
        return fail("has no video stream");
    }
    info_ = info;
    prepared_ = true;
}

void VideoPlayer::play() {
    prepare();
    if (failed_) {
        // Several calls before the next update still raise one event.
        endPending_ = true;
        return;
    }
    if (playing_) return;
    // Only a player that ran to its end rewinds; a paused one keeps its position.
    if (!paused_ && time_ >= info_.duration) time_ = 0.0;
    paused_ = false;
    playing_ = true;
    waiting_ = waitForFirstFrame && time_ == 0.0;
    playFrame_ = world().time().frameCount;
    service().play(*this);
    service().show(*this);
}

void VideoPlayer::pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
    service().pause(*this);
}

void VideoPlayer::stop() {
    endPending_ = false;
    const bool was = playing_;
    playing_ = paused_ = waiting_ = false;
    time_ = 0.0;
    if (was) service().pause(*this);
}

long long VideoPlayer::frame() const {
    if (!(info_.frameRate > 0.0)) return 0;
    // The small addition absorbs rounding: a product of 2.9999999999 gives picture 3, not 2.
    return static_cast<long long>(std::floor(time_ * info_.frameRate + 1e-9));
}

Camera* VideoPlayer::camera() const {
    if (Camera* c = targetCamera.get()) return c;
    return Camera::main(world());
}

void VideoPlayer::raiseLoopPoint() {
    // Handlers may subscribe, play, stop or destroy this player; the ones present now are called.
    const size_t count = onLoopPointReached.size();
    for (size_t i = 0; i < count && i < onLoopPointReached.size() && !destroyed(); ++i) {
        // Called through a copy, since the handler may change the list that holds it.
        Handler handler = onLoopPointReached[i];
        if (handler) handler(*this);
    }
}

void VideoPlayer::update() {
    if (endPending_) {
        // Cleared first, so a handler that calls play again queues another event for the next
        // update.
        endPending_ = false;
        raiseLoopPoint();
        return;
    }
    if (!playing_) return;
    const Time& t = world().time();
    if (t.frameCount == playFrame_) return;
    if (waiting_) {
        if (!service().frameReady(*this)) return;
        waiting_ = false;
    }
    time_ += static_cast<double>(t.deltaTime);
    if (time_ < info_.duration) {
        service().show(*this);
        return;
    }
    if (isLooping) {
        // Keeps the overshoot: a 10 s video at 10.02 s goes on at 0.02 s.
        time_ = std::fmod(time_, info_.duration);
        service().show(*this);
    } else {
        time_ = info_.duration;
        playing_ = false;
        service().pause(*this);
    }
    raiseLoopPoint();
}

void VideoPlayer::awake() {
    if (playOnAwake && enabled() && !file.empty()) play();
}

void VideoPlayer::onDestroy() {
    // With no file set, opened_ is true but no service was ever fetched.
    if (!opened_ || !service_) return;
    if (playing_) service_->pause(*this);
    service_->close(*this);
}

} // namespace fl
