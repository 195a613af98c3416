/* FFmpeg on the web: a WebM read from memory through a custom AVIOContext, its first VP9 frame decoded
 * and converted to RGBA; then an OGG clip opened by file name, as the media probe does. */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks FFmpeg along two paths and reports through the exit code. decodeFirstFrame() loads a
   whole file into a Memory, which readMemory() and seekMemory() serve to the demuxer through its
   `opaque` pointer; packets then go through the decoder until one frame comes out, and swscale
   turns that into RGBA. probeClip() lets libavformat open the other file itself and only reads its
   audio parameters. Both return 0 on success and 1 after printing a FAIL line, which main() turns
   into the process result. */
typedef struct {
    unsigned char* data;
    size_t size;
    /* Next byte to hand out. Both callbacks keep it within 0..size, so `size - pos` cannot wrap
       around. */
    size_t pos;
} Memory;

/* Copies at most `size` bytes and advances. With 10000 bytes and a 4096-byte buffer the calls
   return 4096, 4096 and 1808, then AVERROR_EOF; the end has to be that code, because libavformat
   does not take 0 as the end of the data. */
static int readMemory(void* opaque, uint8_t* buf, int size) {
    Memory* m = opaque;
    size_t left = m->size - m->pos;
    if (left == 0) return AVERROR_EOF;
    size_t n = (size_t)size < left ? (size_t)size : left;
    memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return (int)n;
}

static int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    Memory* m = opaque;
    /* AVSEEK_SIZE asks for the total length and must not move the position. */
    if (whence == AVSEEK_SIZE) return (int64_t)m->size;
    /* The mask drops flag bits such as AVSEEK_FORCE and leaves SEEK_SET, SEEK_CUR or SEEK_END. */
    int64_t base = (whence & 3) == SEEK_CUR ? (int64_t)m->pos : (whence & 3) == SEEK_END ? (int64_t)m->size : 0;
    int64_t to = base + offset;
    /* Landing exactly on the end is allowed, and the next read then reports EOF. A refused seek
       leaves `pos` as it was. */
    if (to < 0 || to > (int64_t)m->size) return -1;
    m->pos = (size_t)to;
    return to;
}

/* Returns 1 so that a caller can report and leave in one statement. */
static int fail(const char* what, int error) {
    char text[128];
    av_strerror(error, text, sizeof text);
    printf("FAIL %s: %s\n", what, text);
    return 1;
}

static int decodeFirstFrame(void) {
    FILE* f = fopen("/video.webm", "rb");
    if (!f) {
        printf("FAIL no /video.webm\n");
        return 1;
    }
    Memory m = {0};
    fseek(f, 0, SEEK_END);
    m.size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    m.data = malloc(m.size);
    if (fread(m.data, 1, m.size, f) != m.size) {
        printf("FAIL reading /video.webm\n");
        return 1;
    }
    fclose(f);

    const int ioSize = 4096;
    /* The buffer must come from av_malloc, since libavformat may free or replace it. The 0 makes
       the context read-only, so there is no write callback. `m` is passed by address and has to
       outlive `io`. */
    AVIOContext* io = avio_alloc_context(av_malloc(ioSize), ioSize, 0, &m, readMemory, NULL, seekMemory);
    AVFormatContext* format = avformat_alloc_context();
    /* Setting `pb` before the open makes libavformat read through it, so no file name is needed
       and the container is recognised from its bytes. */
    format->pb = io;
    int error = avformat_open_input(&format, NULL, NULL, NULL);
    if (error < 0) return fail("avformat_open_input from memory", error);
    if ((error = avformat_find_stream_info(format, NULL)) < 0) return fail("avformat_find_stream_info", error);
    const AVCodec* decoder = NULL;
    /* Gives the stream index, or a negative error, and fills in the matching decoder. */
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0) return fail("av_find_best_stream", stream);
    const AVStream* s = format->streams[stream];
    printf("%zu bytes from memory: container %s, codec %s, %dx%d, %.3f s\n", m.size, format->iformat->name,
           decoder->name, s->codecpar->width, s->codecpar->height, (double)format->duration / AV_TIME_BASE);

    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, s->codecpar);
    if ((error = avcodec_open2(codec, decoder, NULL)) < 0) return fail("avcodec_open2", error);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int got = 0;
    /* Stops at the first frame, or when reading ends or fails. */
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
            got = avcodec_receive_frame(codec, frame) == 0;
        /* Each packet read is released here, including those of other streams, before the next
           read reuses the struct. */
        av_packet_unref(packet);
    }
    if (!got) {
        /* A decoder may hold the first frame back until it is drained. */
        avcodec_send_packet(codec, NULL);
        /* The null packet switches the decoder to draining, so it gives out what it holds without
           more input. */
        got = avcodec_receive_frame(codec, frame) == 0;
    }
    if (!got) {
        printf("FAIL no frame decoded\n");
        return 1;
    }
    const int w = frame->width, h = frame->height;
    /* Source and target have the same size, so only the pixel format changes. */
    struct SwsContext* sws = sws_getContext(w, h, frame->format, w, h, AV_PIX_FMT_RGBA, SWS_POINT, NULL, NULL, NULL);
    uint8_t* rgba = malloc((size_t)w * (size_t)h * 4);
    uint8_t* planes[4] = {rgba, NULL, NULL, NULL};
    /* RGBA is packed into one plane of w * 4 bytes a row: 1280 pixels take 5120 bytes. */
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, (const uint8_t* const*)frame->data, frame->linesize, 0, h, planes, strides);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += rgba[i * 4 + c];
    printf("first frame: %dx%d %s -> RGBA, mean colour %.1f %.1f %.1f\n", w, h,
           av_get_pix_fmt_name(frame->format), sum[0] / (w * h), sum[1] / (w * h), sum[2] / (w * h));
    free(rgba);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    /* Closing the input leaves a caller's own `pb` alone, so buffer and context are freed here.
       The buffer is taken from `io` because the library may have replaced the first one. */
    av_freep(&io->buffer);
    avio_context_free(&io);
    free(m.data);
    return 0;
}

static int probeClip(void) {
    AVFormatContext* format = NULL;
    int error = avformat_open_input(&format, "/clip.ogg", NULL, NULL);
    if (error < 0) return fail("avformat_open_input /clip.ogg", error);
    if ((error = avformat_find_stream_info(format, NULL)) < 0) return fail("avformat_find_stream_info", error);
    const AVCodec* decoder = NULL;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0) return fail("av_find_best_stream audio", stream);
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    printf("clip.ogg by name: container %s, codec %s, %d Hz, %d channel(s), %.3f s\n", format->iformat->name,
           decoder->name, par->sample_rate, par->ch_layout.nb_channels, (double)format->duration / AV_TIME_BASE);
    avformat_close_input(&format);
    return 0;
}

int main(void) {
    printf("libavformat %s, libavcodec %s, libswscale %s\n", AV_STRINGIFY(LIBAVFORMAT_VERSION),
           AV_STRINGIFY(LIBAVCODEC_VERSION), AV_STRINGIFY(LIBSWSCALE_VERSION));
    /* The clip is probed only if the first check passed. */
    if (decodeFirstFrame() != 0 || probeClip() != 0) return 1;
    printf("OK\n");
    return 0;
}
