#include "platform/sdl/FfmpegMediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/sdl/FfmpegIncludes.h"

namespace fl {
namespace {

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

} // namespace

std::optional<MediaInfo> FfmpegMediaProbe::read(const std::filesystem::path& file, std::string& error) {
    quietFfmpeg();
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, file.c_str(), nullptr, nullptr); rc < 0) {
        error = "cannot be read as media: " + mediaErrorText(rc);
        return std::nullopt;
    }
    FormatInput ctx(raw);
    if (int rc = avformat_find_stream_info(ctx.get(), nullptr); rc < 0) {
        error = "no stream information: " + mediaErrorText(rc);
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

std::string mediaErrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return buffer;
}

} // namespace fl
