// The FFmpeg side of the desktop video (see platform/sdl/VideoCodecs.h): libavformat reads a file's
// container and streams without decoding anything, and refuses a stream no decoder of this FFmpeg can
// read; each playing file gets a decoder on a worker thread (libavformat, libavcodec, libswscale to RGBA
// rows from the top). Built as the module the backend opens on the first video, or into the program.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/sdl/VideoCodecs.h"
#include "platform/sdl/ffmpeg/FfmpegIncludes.h"

namespace fl {
namespace {

// Half a millisecond: a frame due "now" is not missed through rounding of the player's time.
constexpr double kEpsilon = 0.0005;
// A forward jump longer than this seeks instead of decoding every frame in between.
constexpr double kSeekAhead = 1.0;
// Lockstep waits at most this long for a picture: far beyond any decode, so only a hung decoder meets it.
constexpr std::chrono::seconds kPatience{20};

// FFmpeg would print its own complaints about broken files to stderr; ours carry the file and the asker.
void quietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using FormatInput = std::unique_ptr<AVFormatContext, InputCloser>;

double seconds(int64_t ts, AVRational base) { return static_cast<double>(ts) * av_q2d(base); }

// Some containers (raw streams, cut files) carry no length: the end of the last packet tells it.
double scanLength(AVFormatContext* ctx) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return 0.0;
    double end = 0.0;
    while (av_read_frame(ctx, packet) >= 0) {
        const AVStream* s = ctx->streams[packet->stream_index];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
            end = std::max(end, seconds(ts - start + std::max<int64_t>(packet->duration, 0), s->time_base));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return end;
}

// FFmpeg's text for one of its error codes ("Invalid data found when processing input").
std::string errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return buffer;
}

std::optional<MediaInfo> probeFile(const std::filesystem::path& file, std::string& error) {
    quietFfmpeg();
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, file.c_str(), nullptr, nullptr); rc < 0) {
        error = "cannot be read as media: " + errorText(rc);
        return std::nullopt;
    }
    FormatInput ctx(raw);
    if (int rc = avformat_find_stream_info(ctx.get(), nullptr); rc < 0) {
        error = "no stream information: " + errorText(rc);
        return std::nullopt;
    }

    MediaInfo info;
    info.container = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "";
    double streamLength = 0.0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* s = ctx->streams[i];
        const AVCodecParameters* par = s->codecpar;
        const bool audio = par->codec_type == AVMEDIA_TYPE_AUDIO;
        const bool video = par->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (!audio && !video) continue;
        if ((audio && info.hasAudio) || (video && info.hasVideo)) continue;
        const char* codec = avcodec_get_name(par->codec_id);
        if (!avcodec_find_decoder(par->codec_id)) {
            error = std::string("no decoder for its ") + (audio ? "audio" : "video") + " codec " + codec;
            return std::nullopt;
        }
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            streamLength = std::max(streamLength, seconds(s->duration, s->time_base));
        if (audio) {
            info.hasAudio = true;
            info.audioCodec = codec;
            info.sampleRate = par->sample_rate;
            info.channels = par->ch_layout.nb_channels;
        } else {
            info.hasVideo = true;
            info.videoCodec = codec;
            info.width = par->width;
            info.height = par->height;
            const AVRational rate = av_guess_frame_rate(ctx.get(), s, nullptr);
            info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        }
    }
    if (!info.hasAudio && !info.hasVideo) {
        error = "has no audio or video stream";
        return std::nullopt;
    }

    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        info.duration = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    else if (streamLength > 0.0)
        info.duration = streamLength;
    else
        info.duration = scanLength(ctx.get());
    if (!(info.duration > 0.0) || !std::isfinite(info.duration)) {
        error = "has no length";
        return std::nullopt;
    }
    return info;
}

// One player's file: FFmpeg contexts owned by the worker once it runs; the ring and the requests shared
// under `mutex_`; the picture shown owned by the main thread.
class Decoder final : public VideoDecoder {
public:
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    ~Decoder() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_frame_free(&kept_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    // Opens the container and the video decoder; false with `error` set to the reason.
    bool open(const std::filesystem::path& file, double frameRate, std::string& error) override {
        quietFfmpeg();
        if (int rc = avformat_open_input(&format_, file.c_str(), nullptr, nullptr); rc < 0) {
            error = "cannot be read as media: " + errorText(rc);
            return false;
        }
        if (int rc = avformat_find_stream_info(format_, nullptr); rc < 0) {
            error = "no stream information: " + errorText(rc);
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) {
            error = stream_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video codec" : "has no video stream";
            return false;
        }
        const AVStream* s = format_->streams[stream_];
        timeBase_ = s->time_base;
        startPts_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_) {
            error = "out of memory for the video decoder";
            return false;
        }
        if (int rc = avcodec_parameters_to_context(codec_, s->codecpar); rc < 0) {
            error = "bad video stream parameters: " + errorText(rc);
            return false;
        }
        if (int rc = avcodec_open2(codec_, decoder, nullptr); rc < 0) {
            error = "the video decoder does not open: " + errorText(rc);
            return false;
        }
        frame_ = av_frame_alloc();
        kept_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !kept_ || !packet_) {
            error = "out of memory for the video decoder";
            return false;
        }
        frameDuration_ = frameRate > 0.0 ? 1.0 / frameRate : 1.0 / 30.0;
        // Room for the pictures up front, so steady playback allocates nothing.
        const size_t bytes = static_cast<size_t>(std::max(codec_->width, 0)) * static_cast<size_t>(std::max(codec_->height, 0)) * 4;
        for (auto& slot : slots_) slot.rgba.reserve(bytes);
        shown_.reserve(bytes);
        return true;
    }

    // Starts decoding from the beginning on the worker thread.
    bool start(std::string& error) override {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            error = std::string("cannot start the video decoder thread: ") + e.what();
            return false;
        }
        return true;
    }

    // ---- main thread

    // Takes the newest picture due at `t` (seconds); asks for a seek on a jump. With `wait`, first waits
    // until the picture due at `t` is decoded. Returns true when a new picture was taken, and `problem`
    // receives a worker error not yet reported.
    bool show(double t, unsigned long long serial, bool wait, std::string& problem) override {
        bool taken = false;
        {
            std::unique_lock lock(mutex_);
            double known = shownSinceSeek_ ? shownPts_ : -1.0;
            for (const auto& slot : slots_)
                if (slot.state == Slot::Full) known = std::max(known, slot.pts);
            const bool back = t + kEpsilon < lastTime_ || (shownSinceSeek_ && t + kEpsilon < shownPts_);
            const bool ahead = !endOfStream_ && known >= 0.0 && t > std::max(known, seekTarget_) + kSeekAhead;
            if (back || ahead) requestSeek(t);
            wanted_ = t;
            lastTime_ = t;
            taken = take(t, serial);
            if (wait && !stalled_) {
                // The picture due at `t` is the last one at or before it: known once a later one is
                // decoded, or the file has ended. Taking frees slots, so the worker can go on.
                const auto deadline = std::chrono::steady_clock::now() + kPatience;
                while (!dueKnown(t)) {
                    wake_.notify_all();
                    if (progress_.wait_until(lock, deadline) == std::cv_status::timeout && !dueKnown(t)) {
                        stalled_ = true;
                        problem = fmt::format("gave no picture for {:.3f} s within {} s of waiting", t,
                                              std::chrono::duration_cast<std::chrono::seconds>(kPatience).count());
                        break;
                    }
                    taken = take(t, serial) || taken;
                }
            }
            if (problem.empty() && !workerError_.empty() && !errorReported_) {
                problem = workerError_;
                errorReported_ = true;
            }
        }
        if (taken) wake_.notify_all();
        return taken;
    }

    // A picture for the current time is decoded, or none will come (end of the file, an error).
    bool ready() const override {
        std::lock_guard lock(mutex_);
        return readyLocked();
    }

    // Waits until `ready` (lockstep's first picture); false when the decoder gave nothing in time.
    bool waitReady() override {
        std::unique_lock lock(mutex_);
        if (stalled_) return readyLocked();
        if (progress_.wait_for(lock, kPatience, [this] { return readyLocked(); })) return true;
        stalled_ = true;
        return false;
    }

    const VideoFrame* picture() const override { return hasPicture_ ? &picture_ : nullptr; }
    double shownTime() const override {
        std::lock_guard lock(mutex_);
        return hasPicture_ ? shownPts_ : -1.0;
    }
    int seeks() const override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(seekSerial_);
    }
    // Whether the player is playing (paused, stopped and ended players hold their picture).
    void setPlaying(bool playing) override { playing_ = playing; }

private:
    struct Slot {
        enum State { Free, Writing, Full };
        State state = Free;
        std::vector<unsigned char> rgba;
        int width = 0;
        int height = 0;
        double pts = 0.0;
        unsigned long long order = 0;
    };

    // Under `mutex_`: the newest decoded picture due at `t` becomes the one shown; older ones are freed.
    bool take(double t, unsigned long long serial) {
        Slot* best = nullptr;
        for (auto& slot : slots_)
            if (slot.state == Slot::Full && slot.pts <= t + kEpsilon && (!best || slot.order > best->order))
                best = &slot;
        // Right after opening or a seek, the first picture stands for the time before it too.
        if (!best && !shownSinceSeek_)
            for (auto& slot : slots_)
                if (slot.state == Slot::Full && (!best || slot.order < best->order)) best = &slot;
        if (!best) return false;
        shown_.swap(best->rgba);
        picture_.width = best->width;
        picture_.height = best->height;
        picture_.rgba = shown_.data();
        picture_.serial = serial;
        shownPts_ = best->pts;
        shownSinceSeek_ = true;
        hasPicture_ = true;
        const unsigned long long order = best->order;
        for (auto& slot : slots_)
            if (slot.state == Slot::Full && slot.order <= order) slot.state = Slot::Free;
        return true;
    }

    // Under `mutex_`: no picture decoded later can be the one due at `t`.
    bool dueKnown(double t) const {
        if (endOfStream_ || !workerError_.empty()) return true;
        for (const auto& slot : slots_)
            if (slot.state == Slot::Full && slot.pts > t + kEpsilon) return true;
        return false;
    }

    // Under `mutex_`.
    bool readyLocked() const {
        if (shownSinceSeek_ || endOfStream_ || !workerError_.empty()) return true;
        for (const auto& slot : slots_)
            if (slot.state == Slot::Full) return true;
        return false;
    }

    // Under `mutex_`.
    void requestSeek(double t) {
        ++seekSerial_;
        seekTarget_ = t;
        endOfStream_ = false;
        shownSinceSeek_ = false;
        for (auto& slot : slots_)
            if (slot.state == Slot::Full) slot.state = Slot::Free;
        wake_.notify_all();
    }

    Slot* freeSlot() {
        for (auto& slot : slots_)
            if (slot.state == Slot::Free) return &slot;
        return nullptr;
    }

    // ---- worker thread

    double seconds(const AVFrame* f) {
        int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = f->pts;
        if (ts == AV_NOPTS_VALUE) return lastPts_ + frameDuration_;
        return static_cast<double>(ts - startPts_) * av_q2d(timeBase_);
    }

    // The next decoded picture into `f`: 0, or 1 at the end of the file, or -1 with `error` set.
    int nextFrame(AVFrame* f, std::string& error) {
        for (;;) {
            int rc = avcodec_receive_frame(codec_, f);
            if (rc == 0) return 0;
            if (rc == AVERROR_EOF) return 1;
            if (rc != AVERROR(EAGAIN)) {
                error = "cannot be decoded: " + errorText(rc);
                return -1;
            }
            if (draining_) return 1;
            rc = av_read_frame(format_, packet_);
            if (rc < 0) {
                // A file cut short or damaged: the pictures read so far still play, then it ends.
                if (rc != AVERROR_EOF) error = "breaks off: " + errorText(rc);
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                continue;
            }
            rc = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            // A damaged packet is skipped; the decoder picks up at the next good one.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                error = "cannot be decoded: " + errorText(rc);
                return -1;
            }
        }
    }

    void seek(double target, std::string& error) {
        const int64_t ts = startPts_ + static_cast<int64_t>(std::floor(target / av_q2d(timeBase_)));
        int rc = av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) rc = av_seek_frame(format_, stream_, startPts_, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) error = "cannot seek: " + errorText(rc);
        avcodec_flush_buffers(codec_);
        draining_ = false;
        lastPts_ = target - frameDuration_;
    }

    bool interrupted(unsigned serial) {
        std::lock_guard lock(mutex_);
        return quit_ || seekSerial_ != serial;
    }

    void convert(const AVFrame* f, Slot& slot) {
        const int w = f->width;
        const int h = f->height;
        slot.width = w;
        slot.height = h;
        slot.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_RGBA,
                                    SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws_ || w <= 0 || h <= 0) {
            std::fill(slot.rgba.begin(), slot.rgba.end(), static_cast<unsigned char>(0));
            return;
        }
        uint8_t* planes[4] = {slot.rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(sws_, f->data, f->linesize, 0, h, planes, strides);
    }

    void run() {
        unsigned handled = 0;
        double skipBefore = 0.0;
        bool atEnd = false;
        unsigned long long order = 0;
        for (;;) {
            Slot* slot = nullptr;
            double wanted = 0.0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || seekSerial_ != handled || (!atEnd && freeSlot()); });
                if (quit_) return;
                if (seekSerial_ != handled) {
                    handled = seekSerial_;
                    const double target = seekTarget_;
                    lock.unlock();
                    std::string error;
                    seek(target, error);
                    atEnd = false;
                    skipBefore = target;
                    if (!error.empty()) finish(handled, error, atEnd);
                    continue;
                }
                slot = freeSlot();
                slot->state = Slot::Writing;
                wanted = std::max(wanted_, skipBefore);
            }

            // Pictures wholly before the wanted time are passed over; the last of them is kept in case
            // the file ends first.
            std::string error;
            const AVFrame* use = nullptr;
            bool haveKept = false;
            double pts = 0.0;
            double keptPts = 0.0;
            for (;;) {
                const int rc = nextFrame(frame_, error);
                if (rc != 0) {
                    if (haveKept) {
                        use = kept_;
                        pts = keptPts;
                    }
                    break;
                }
                pts = seconds(frame_);
                lastPts_ = pts;
                if (pts + frameDuration_ <= wanted + kEpsilon) {
                    av_frame_unref(kept_);
                    av_frame_move_ref(kept_, frame_);
                    haveKept = true;
                    keptPts = pts;
                    if (interrupted(handled)) break;
                    continue;
                }
                use = frame_;
                break;
            }
            if (use) convert(use, *slot);
            av_frame_unref(frame_);
            av_frame_unref(kept_);
            skipBefore = 0.0;

            std::lock_guard lock(mutex_);
            if (quit_) return;
            if (use && seekSerial_ == handled) {
                slot->state = Slot::Full;
                slot->pts = pts;
                slot->order = ++order;
            } else {
                slot->state = Slot::Free;
            }
            if (!use || !error.empty()) {
                if (seekSerial_ == handled) {
                    if (!error.empty() && workerError_.empty()) workerError_ = error;
                    if (!use) {
                        endOfStream_ = true;
                        atEnd = true;
                    }
                }
            }
            progress_.notify_all();
        }
    }

    // After a failed seek: nothing more comes until the next seek.
    void finish(unsigned serial, const std::string& error, bool& atEnd) {
        std::lock_guard lock(mutex_);
        if (seekSerial_ != serial) return;
        if (workerError_.empty()) workerError_ = error;
        endOfStream_ = true;
        atEnd = true;
    progress_.notify_all();
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* kept_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    AVRational timeBase_{1, 1};
    int64_t startPts_ = 0;
    double frameDuration_ = 1.0 / 30.0;
    bool draining_ = false;
    double lastPts_ = 0.0;

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the worker waits on it
    std::condition_variable progress_;  // a lockstep main thread waits on it for decoded pictures
    // Two decoded pictures ahead of the one shown: a full-screen picture is 3.5 MiB, and taking one frees
    // every slot up to it, so the worker is never held up by a third.
    std::array<Slot, 2> slots_;
    bool quit_ = false;
    unsigned seekSerial_ = 0;
    double seekTarget_ = 0.0;
    double wanted_ = 0.0;
    bool endOfStream_ = false;
    std::string workerError_;
    bool errorReported_ = false;
    double lastTime_ = 0.0;
    bool shownSinceSeek_ = false;
    double shownPts_ = -1.0;
    bool stalled_ = false;  // lockstep gave up waiting once: it does not wait for this file again

    // Main thread only.
    std::vector<unsigned char> shown_;
    VideoFrame picture_;
    bool hasPicture_ = false;
    bool playing_ = false;
};

class FfmpegCodecs final : public VideoCodecs {
public:
    std::optional<MediaInfo> probe(const std::filesystem::path& file, std::string& error) const override {
        return probeFile(file, error);
    }
    std::unique_ptr<VideoDecoder> makeDecoder() const override { return std::make_unique<Decoder>(); }
};

} // namespace
} // namespace fl

extern "C" __attribute__((visibility("default"))) const fl::VideoCodecs* fuselab_video_codecs() {
    static const fl::FfmpegCodecs codecs;
    return &codecs;
}
