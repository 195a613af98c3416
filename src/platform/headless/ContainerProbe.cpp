/*
 * Works out a media file's streams, codecs and length from its raw bytes, without decoding sound
 * or pictures. ContainerProbe::read loads the start and the end of the file and passes both to
 * readContainer, which picks a parser by the leading bytes. The WAV and Matroska parsers work from
 * the head alone; the Ogg parser also searches the tail for the final page. A parser that gets
 * through fills a MediaInfo and hands it to finish(), which insists on a stream and a positive
 * length. A refusal sets `error` and returns nullopt. The byte readers do no bounds checks, so
 * callers test the range first.
 */
#include "platform/headless/ContainerProbe.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>

#include <fmt/format.h>

namespace fl {
namespace {

constexpr int64_t kMicros = 1000000;

// Reads from the highest byte down, so the bytes 44 ac 00 00 give 0xac44 = 44100. The caller must
// have checked that at + bytes lies inside `b`, and `bytes` may be at most 8.
uint64_t littleEndian(std::string_view b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// Zero bytes give 0, which is how an empty Matroska integer gets its value. More than 8 bytes
// would push the first ones out of the result, so callers cap the count.
uint64_t bigEndian(std::string_view b, size_t at, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// `samples` at `rate` per second in whole microseconds, rounded to the nearest as FFmpeg rescales.
int64_t samplesToMicros(uint64_t samples, uint64_t rate) {
    // Up to this bound the product fits 64 bits and integer arithmetic is exact: 1 sample at 44100
    // gives (1000000 + 22050) / 44100 = 23. Larger counts go through double and are capped at
    // 9.0e18, so the cast back to int64_t stays in range. `rate` must not be 0; both callers
    // refuse such a header beforehand.
    if (samples <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / kMicros))
        return static_cast<int64_t>((samples * kMicros + rate / 2) / rate);
    return static_cast<int64_t>(std::min(9.0e18, static_cast<double>(samples) / static_cast<double>(rate) * 1e6));
}

// The common last step of the parsers. It turns microseconds into seconds, so a parser that found
// no usable length simply passes 0 and gets the refusal from here.
std::optional<MediaInfo> finish(MediaInfo info, int64_t micros, std::string& error) {
    if (!info.hasAudio && !info.hasVideo) {
        error = "has no audio or video stream";
        return std::nullopt;
    }
    info.duration = static_cast<double>(micros) / static_cast<double>(kMicros);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // lengths.
    if (!(info.duration > 0.0) || !std::isfinite(info.duration)) {
        error = "has no length";
        return std::nullopt;
    }
    return info;
}

// Returns nullopt_t rather than an optional, so a parser can set the message and leave in a single
// return statement.
std::nullopt_t unreadable(std::string& error, std::string_view why) {
    error = fmt::format("cannot be read as media: {}", why);
    return std::nullopt;
}

// ---- WAV

std::optional<MediaInfo> readWav(std::string_view head, uint64_t size, std::string& error) {
    // Walks the chunks in file order until the data chunk, which ends the walk with an answer. The
    // format chunk must come first, because the byte count means nothing without its block size.
    // `size` is that of the whole file, since the sound usually reaches far beyond `head`.
    MediaInfo info;
    info.container = "wav";
    bool haveFormat = false;
    uint64_t blockAlign = 0;
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE", which readContainer has
    // already checked.
    size_t at = 12;
    while (true) {
        if (at + 8 > head.size()) return unreadable(error, haveFormat ? "a WAV file without a data chunk" : "a WAV file without a format chunk");
        const std::string_view id = head.substr(at, 4);
        const uint64_t length = littleEndian(head, at + 4, 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            // The fields read below take up the first 16 bytes of the chunk, so both the claimed
            // length and the bytes at hand must cover them.
            if (length < 16 || body + 16 > head.size()) return unreadable(error, "a WAV format chunk that is cut short");
            unsigned tag = static_cast<unsigned>(littleEndian(head, body, 2));
            info.channels = static_cast<int>(littleEndian(head, body + 2, 2));
            const uint64_t rate = littleEndian(head, body + 4, 4);
            blockAlign = littleEndian(head, body + 12, 2);
            const unsigned bits = static_cast<unsigned>(littleEndian(head, body + 14, 2));
            // The extensible form names the real format in the first two bytes of its sub-format.
            if (tag == 0xfffe && length >= 40 && body + 26 <= head.size()) tag = static_cast<unsigned>(littleEndian(head, body + 24, 2));
            // These checks protect later steps: blockAlign and the rate are divisors, and a rate
            // above 0x7fffffff would not fit the int it is stored in.
            if (info.channels <= 0 || rate == 0 || rate > 0x7fffffff || blockAlign == 0)
                return unreadable(error, "a WAV format chunk with no channels, rate or block size");
            info.sampleRate = static_cast<int>(rate);
            // Format tag and sample width must match together. Tag 1 with 20 bits, for example,
            // falls through to the refusal, which reports format 0x0001 and 20 bits.
            if (tag == 1 && bits == 8) info.audioCodec = "pcm_u8";
            else if (tag == 1 && bits == 16) info.audioCodec = "pcm_s16le";
            else if (tag == 1 && bits == 24) info.audioCodec = "pcm_s24le";
            else if (tag == 1 && bits == 32) info.audioCodec = "pcm_s32le";
            else if (tag == 3 && bits == 32) info.audioCodec = "pcm_f32le";
            else if (tag == 3 && bits == 64) info.audioCodec = "pcm_f64le";
            else if (tag == 6 && bits == 8) info.audioCodec = "pcm_alaw";
            else if (tag == 7 && bits == 8) info.audioCodec = "pcm_mulaw";
            else {
                error = fmt::format("no decoder for its audio codec (WAV format 0x{:04x}, {} bits)", tag, bits);
                return std::nullopt;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return unreadable(error, "a WAV data chunk before its format chunk");
            // A file still being written says 0 or ~0; a cut one claims more than it holds.
            const uint64_t there = size - body;
            // `there` cannot wrap below zero, because the chunk header was found inside `head`,
            // which is no longer than the file.
            const uint64_t bytes = length == 0 || length == 0xffffffffu || length > there ? there : length;
            info.hasAudio = true;
            // The division drops a last block that is incomplete. With 16-bit stereo at 44100 a
            // block is 4 bytes, so 176400 bytes are 44100 samples, or 1000000 microseconds.
            const int64_t micros = samplesToMicros(bytes / blockAlign, static_cast<uint64_t>(info.sampleRate));
            return finish(std::move(info), micros, error);
        }
        // Chunks start at even offsets, so an odd length is followed by a padding byte: a body at
        // 20 with length 5 puts the next chunk at 26.
        at = body + length + (length & 1);
        if (at > head.size()) return unreadable(error, haveFormat ? "a WAV file without a data chunk" : "a WAV file without a format chunk");
    }
}

// ---- Ogg

uint32_t oggCrc(std::string_view page) {
    // Built once, on first use. Entry i is what the byte i leaves after eight shifts through the
    // polynomial, highest bit first, so the loop below can handle a whole byte per step. The sum
    // starts at 0 and is not inverted at the end.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        // The checksum field itself counts as zero.
        const auto byte = i >= 22 && i < 26 ? 0u : static_cast<unsigned char>(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xffu];
    }
    return crc;
}

// firstPacket is a view into the buffer given to oggPage, so a page must not outlive that buffer.
struct OggPage {
    size_t size = 0;  // header and body
    bool first = false;
    uint64_t granule = 0;
    uint32_t serial = 0;
    std::string_view firstPacket;  // the body's first packet, as far as this page holds it
};

// The page at `at`, when a whole one with a good checksum starts there.
std::optional<OggPage> oggPage(std::string_view b, size_t at) {
    // A page header has 27 fixed bytes followed by a table of segment lengths, whose count is the
    // last fixed byte. Both parts are checked against the buffer before they are read.
    if (at + 27 > b.size() || b.substr(at, 4) != "OggS" || b[at + 4] != 0) return std::nullopt;
    const size_t segments = static_cast<unsigned char>(b[at + 26]);
    if (at + 27 + segments > b.size()) return std::nullopt;
    size_t body = 0, packet = 0;
    bool packetDone = false;
    // A segment length of 255 means the packet goes on, and a smaller one ends it. Lengths 255,
    // 45, 30 make a body of 330 bytes whose first packet has 300. If no length is below 255, the
    // packet continues on a later page and only its beginning is here.
    for (size_t i = 0; i < segments; ++i) {
        const size_t lace = static_cast<unsigned char>(b[at + 27 + i]);
        body += lace;
        if (!packetDone) packet += lace;
        if (lace < 255) packetDone = true;
    }
    OggPage page;
    page.size = 27 + segments + body;
    if (at + page.size > b.size()) return std::nullopt;
    // The checksum rejects an "OggS" that merely happens to occur inside sound data, which matters
    // when the tail is searched from an arbitrary position.
    if (oggCrc(b.substr(at, page.size)) != littleEndian(b, at + 22, 4)) return std::nullopt;
    page.first = (static_cast<unsigned char>(b[at + 5]) & 0x02) != 0;
    page.granule = littleEndian(b, at + 6, 8);
    page.serial = static_cast<uint32_t>(littleEndian(b, at + 14, 4));
    page.firstPacket = b.substr(at + 27 + segments, packet);
    return page;
}

std::optional<MediaInfo> readOgg(std::string_view head, std::string_view tail, std::string& error) {
    MediaInfo info;
    info.container = "ogg";
    // Every logical stream starts with a page of its own holding the codec's first header.
    uint32_t serial = 0;
    uint64_t preSkip = 0;
    size_t at = 0;
    // Reads the opening pages, one per logical stream, and stops at the first page without the
    // first-page flag. A broken page is an error only at offset 0; later it just ends the list.
    while (true) {
        const std::optional<OggPage> page = oggPage(head, at);
        if (!page) {
            if (at == 0) return unreadable(error, "its first Ogg page is broken");
            break;
        }
        if (!page->first) break;
        at += page->size;
        const std::string_view p = page->firstPacket;
        std::string codec;
        if (p.size() >= 7 && p.substr(0, 7) == std::string_view("\x01vorbis", 7)) codec = "vorbis";
        else if (p.substr(0, 8) == "OpusHead") codec = "opus";
        else if (p.substr(0, 5) == "\x7f" "FLAC") codec = "flac";
        else if (p.substr(0, 8) == "Speex   ") codec = "speex";
        else if (p.substr(0, 7) == "\x80theora") {
            error = "no decoder for its video codec theora";
            return std::nullopt;
        } else {
            continue;  // not sound or pictures (a skeleton, subtitles)
        }
        // The first audio stream is the one described. This test comes after the codec match, so a
        // Theora stream is still refused when it follows the audio.
        if (info.hasAudio) continue;
        // The minimum sizes cover the fields read here. A recognised header that is shorter falls
        // to the last branch, as do FLAC and Speex, and that branch words its message by codec.
        if (codec == "vorbis" && p.size() >= 16) {
            info.channels = static_cast<unsigned char>(p[11]);
            info.sampleRate = static_cast<int>(std::min<uint64_t>(littleEndian(p, 12, 4), 0x7fffffff));
        } else if (codec == "opus" && p.size() >= 19) {
            info.channels = static_cast<unsigned char>(p[9]);
            info.sampleRate = 48000;  // Opus always decodes at 48 kHz, whatever rate the source had
            preSkip = littleEndian(p, 10, 2);
        } else {
            error = codec == "vorbis" || codec == "opus" ? fmt::format("a {} header that is cut short", codec)
                                                         : fmt::format("no decoder for its audio codec {}", codec);
            return std::nullopt;
        }
        if (info.channels <= 0 || info.sampleRate <= 0) {
            error = fmt::format("a {} header with no channels or rate", codec);
            return std::nullopt;
        }
        info.hasAudio = true;
        info.audioCodec = codec;
        // Streams are interleaved in the file, so the serial number is needed later to pick this
        // stream's pages out of the tail.
        serial = page->serial;
    }
    // With no audio found the length is irrelevant: finish() reports the missing stream before it
    // looks at the duration.
    if (!info.hasAudio) return finish(std::move(info), 0, error);

    // The last page of the stream that carries a position tells how many samples it holds.
    std::optional<uint64_t> last;
    // The tail usually begins in the middle of a page, so the scan looks for the next "OggS" and
    // moves on one byte when no valid page starts there. A page is at most 27 + 255 + 255 * 255 =
    // 65307 bytes, less than kMediaTailBytes, so a final page that ends the file is always held
    // whole.
    for (size_t i = 0; i + 27 <= tail.size();) {
        const size_t found = tail.find("OggS", i);
        if (found == std::string_view::npos) break;
        if (const std::optional<OggPage> page = oggPage(tail, found)) {
            // A position with all bits set means that no packet ends on this page, so it must not
            // replace the last real position.
            if (page->serial == serial && page->granule != ~uint64_t{0}) last = page->granule;
            i = found + page->size;
        } else {
            i = found + 1;
        }
    }
    // An Opus position of 96312 with a pre-skip of 312 leaves 96000 samples, 2 seconds at 48 kHz.
    // A position not beyond the pre-skip counts as 0 instead of wrapping round, and finish() then
    // refuses the file.
    const uint64_t samples = last && *last > preSkip ? *last - preSkip : 0;
    const int64_t micros = samplesToMicros(samples, static_cast<uint64_t>(info.sampleRate));
    return finish(std::move(info), micros, error);
}

// ---- Matroska and WebM

enum : uint32_t {
    // These ids include their length-marker bits, because element() leaves those bits in the ids
    // it returns.
    kEbml = 0x1a45dfa3, kDocType = 0x4282, kSegment = 0x18538067, kInfo = 0x1549a966, kTimecodeScale = 0x2ad7b1,
    kDuration = 0x4489, kTracks = 0x1654ae6b, kTrackEntry = 0xae, kTrackType = 0x83,
    kCodecId = 0x86, kDefaultDuration = 0x23e383, kVideo = 0xe0, kPixelWidth = 0xb0, kPixelHeight = 0xba,
    kAudio = 0xe1, kSamplingFrequency = 0xb5, kChannels = 0x9f, kCluster = 0x1f43b675, kTimecode = 0xe7,
    kSimpleBlock = 0xa3, kBlockGroup = 0xa0, kBlock = 0xa1, kSeekHead = 0x114d9b74, kCues = 0x1c53bb6b,
    kTags = 0x1254c367, kChapters = 0x1043a770, kAttachments = 0x1941a469,
};

struct Element {
    uint32_t id = 0;
    size_t body = 0;  // where its contents start
    size_t end = 0;   // where they end, at most the end of what was read
    bool cut = false; // it claims more than was read (or its size is unknown)
};

// The element whose header starts at `at`, inside contents ending at `limit`.
std::optional<Element> element(std::string_view b, size_t at, size_t limit) {
    // Both the id and the size are variable-length numbers whose leading zero bits tell how many
    // bytes they take. The id keeps its marker bit and the size loses it: 42 82 84 is the two-byte
    // id 0x4282 with size 0x84 & 0x7f = 4. A returned element has at least two header bytes, so a
    // loop that continues at `end` always moves forward.
    if (at >= limit) return std::nullopt;
    const auto first = static_cast<unsigned char>(b[at]);
    size_t idLength = 1;
    while (idLength <= 4 && !(first & (0x80u >> (idLength - 1)))) ++idLength;
    if (idLength > 4 || at + idLength >= limit) return std::nullopt;
    Element e;
    e.id = static_cast<uint32_t>(bigEndian(b, at, idLength));
    const size_t sizeAt = at + idLength;
    const auto sizeFirst = static_cast<unsigned char>(b[sizeAt]);
    size_t sizeLength = 1;
    while (sizeLength <= 8 && !(sizeFirst & (0x80u >> (sizeLength - 1)))) ++sizeLength;
    if (sizeLength > 8 || sizeAt + sizeLength > limit) return std::nullopt;
    const uint64_t marker = uint64_t{1} << (7 * sizeLength);
    const uint64_t size = bigEndian(b, sizeAt, sizeLength) & (marker - 1);
    e.body = sizeAt + sizeLength;
    // All value bits set means an unknown size. Comparing with the room that is left, rather than
    // adding size to body, keeps a huge size from overflowing.
    if (size == marker - 1 || size > limit - e.body) {
        e.end = limit;
        e.cut = true;
    } else {
        e.end = e.body + static_cast<size_t>(size);
    }
    return e;
}

// An empty element reads as 0, and one longer than 8 bytes is read from its first 8.
uint64_t unsignedValue(std::string_view b, const Element& e) { return bigEndian(b, e.body, std::min<size_t>(e.end - e.body, 8)); }

// Handles the two widths by copying the bit pattern into a float or a double; an empty element is
// 0.0. Other widths give nullopt, so a track keeps its default rate and a segment counts as having
// no duration.
std::optional<double> floatValue(std::string_view b, const Element& e) {
    const size_t n = e.end - e.body;
    if (n == 0) return 0.0;
    if (n == 4) {
        const auto bits = static_cast<uint32_t>(bigEndian(b, e.body, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    }
    if (n == 8) {
        const uint64_t bits = bigEndian(b, e.body, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return std::nullopt;
}

// The nearest fraction with both terms at most `limit` (continued fractions), as frame rates are kept.
std::pair<int64_t, int64_t> nearestFraction(int64_t num, int64_t den, int64_t limit) {
    if (const int64_t common = std::gcd(num, den); common > 1) num /= common, den /= common;
    // p1/q1 is the latest convergent and p0/q0 the one before, starting from the formal 1/0 and
    // 0/1. For 1000000000/33366667 and limit 30000 the convergents run 29/1, 30/1, 989/33 and on
    // to 30000/1001. The next would be 70999 on top, over the limit, so 30000/1001 is returned.
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    if (num <= limit && den <= limit) return {num, den};
    while (den != 0) {
        const int64_t whole = num / den;
        const int64_t rest = num - den * whole;
        const int64_t p2 = whole * p1 + p0, q2 = whole * q1 + q0;
        if (p2 > limit || q2 > limit) {
            // The best semiconvergent that fits, when it is nearer than the last convergent.
            int64_t k = p1 ? (limit - p0) / p1 : whole;
            // In the first round q1 is still 0, so only the numerator can limit k, and dividing by
            // q1 has to be avoided.
            if (q1) k = std::min(k, (limit - q0) / q1);
            if (den * (2 * k * q1 + q0) > num * q1) return {k * p1 + p0, k * q1 + q0};
            return {p1, q1};
        }
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        num = den;
        den = rest;
    }
    return {p1, q1};
}

// The raw values of one track entry, before readMatroska judges them. Zero in frameNanos, width or
// height means that the entry did not give it.
struct Track {
    uint64_t type = 0;
    std::string codec;
    uint64_t frameNanos = 0;
    int width = 0, height = 0;
    double rate = 8000.0;  // the format's defaults
    uint64_t channels = 1;
};

std::string codecName(const std::string& id) {
    // Ids are compared whole, and an unlisted one returns an empty name, which readMatroska turns
    // into a refusal.
    static const std::pair<std::string_view, std::string_view> known[] = {
        {"V_VP8", "vp8"}, {"V_VP9", "vp9"}, {"V_AV1", "av1"}, {"V_MPEG4/ISO/AVC", "h264"},
        {"V_MPEGH/ISO/HEVC", "hevc"}, {"V_THEORA", "theora"}, {"A_VORBIS", "vorbis"}, {"A_OPUS", "opus"},
        {"A_FLAC", "flac"}, {"A_MPEG/L3", "mp3"}, {"A_AAC", "aac"}, {"A_PCM/INT/LIT", "pcm_s16le"},
    };
    for (const auto& [matroska, ffmpeg] : known)
        if (id == matroska) return std::string(ffmpeg);
    return {};
}

Track readTrack(std::string_view b, const Element& entry) {
    Track t;
    // The loop ends when element() finds no further header before the entry's end. Children may
    // come in either order, since the type is only acted on after the whole entry has been read.
    // The codec id is cut to 64 bytes because it can end up in an error message.
    for (size_t at = entry.body; const auto e = element(b, at, entry.end);) {
        at = e->end;
        if (e->id == kTrackType) t.type = unsignedValue(b, *e);
        else if (e->id == kCodecId) t.codec = std::string(b.substr(e->body, e->end - e->body).substr(0, 64));
        else if (e->id == kDefaultDuration) t.frameNanos = unsignedValue(b, *e);
        else if (e->id == kVideo || e->id == kAudio) {
            for (size_t in = e->body; const auto f = element(b, in, e->end);) {
                in = f->end;
                if (f->id == kPixelWidth) t.width = static_cast<int>(std::min<uint64_t>(unsignedValue(b, *f), 0x7fffffff));
                else if (f->id == kPixelHeight) t.height = static_cast<int>(std::min<uint64_t>(unsignedValue(b, *f), 0x7fffffff));
                else if (f->id == kSamplingFrequency) {
                    if (auto v = floatValue(b, *f)) t.rate = *v;
                } else if (f->id == kChannels) t.channels = unsignedValue(b, *f);
            }
        }
    }
    return t;
}

// Where the last block of a cluster starts, in the segment's ticks; nullopt when it holds none.
std::optional<uint64_t> lastBlock(std::string_view b, const Element& cluster, size_t& next) {
    // Relative block times are added to the cluster time read so far, so a block stored before the
    // timecode counts from 0. `next` receives the place where the walk stopped, from which the
    // caller continues with the segment.
    uint64_t base = 0;
    std::optional<uint64_t> last;
    size_t at = cluster.body;
    while (const auto e = element(b, at, cluster.end)) {
        // A cluster of unknown size ends where the next element of the segment starts.
        if (e->id == kCluster || e->id == kCues || e->id == kTags || e->id == kInfo || e->id == kTracks) break;
        at = e->end;
        if (e->id == kTimecode) base = unsignedValue(b, *e);
        // A simple block is itself the block, while a group only wraps one, so the group's inner
        // block is looked up and takes its place.
        Element block = *e;
        if (e->id == kBlockGroup) {
            bool found = false;
            for (size_t in = e->body; const auto f = element(b, in, e->end);) {
                in = f->end;
                if (f->id == kBlock) {
                    block = *f;
                    found = true;
                    break;
                }
            }
            if (!found) continue;
        } else if (e->id != kSimpleBlock) {
            continue;
        }
        // A block: its track number (a variable-length integer), then its time relative to the cluster.
        size_t p = block.body;
        if (p >= block.end) continue;
        const auto first = static_cast<unsigned char>(b[p]);
        size_t length = 1;
        while (length <= 8 && !(first & (0x80u >> (length - 1)))) ++length;
        p += length;
        if (length > 8 || p + 2 > block.end) continue;
        // The relative time is a signed 16-bit number: ff f6 is -10, which in a cluster at 5000
        // gives 4990. A result before the start of the segment is held at 0. A block cut off by
        // the end of the buffer still counts, as only these first bytes are needed.
        const auto relative = static_cast<int16_t>(static_cast<uint16_t>(bigEndian(b, p, 2)));
        const uint64_t back = relative < 0 ? static_cast<uint64_t>(-relative) : 0;
        const uint64_t start = relative >= 0 ? base + static_cast<uint64_t>(relative) : base >= back ? base - back : 0;
        // Takes the maximum because blocks need not be stored in time order.
        last = std::max(last.value_or(0), start);
    }
    next = at;
    return last;
}

std::optional<MediaInfo> readMatroska(std::string_view head, std::string& error) {
    MediaInfo info;
    info.container = "matroska,webm";
    const auto header = element(head, 0, head.size());
    // The header must be complete, since the document type inside it decides whether the file is
    // accepted.
    if (!header || header->id != kEbml || header->cut) return unreadable(error, "a Matroska header that is cut short");
    for (size_t at = header->body; const auto e = element(head, at, header->end);) {
        at = e->end;
        if (e->id != kDocType) continue;
        const std::string_view type = head.substr(e->body, e->end - e->body);
        if (type.substr(0, type.find('\0')) != "webm" && type.substr(0, type.find('\0')) != "matroska")
            return unreadable(error, "a Matroska header of another kind of file");
    }
    std::optional<Element> segment;
    // Skips whatever precedes the segment. The segment itself may well be cut, as `head` holds
    // just the start of a large file; its end is then the end of `head`.
    for (size_t at = header->end; const auto e = element(head, at, head.size());) {
        at = e->end;
        if (e->id == kSegment) {
            segment = e;
            break;
        }
    }
    if (!segment) return unreadable(error, "no Matroska segment");

    uint64_t scale = 1000000;  // nanoseconds a tick
    std::optional<double> duration;
    bool haveTracks = false;
    std::optional<uint64_t> lastTick;
    uint64_t videoFrame = 0, audioFrame = 0;
    // Info, tracks and clusters may come in different orders, so values are gathered here and
    // combined after the loop. Once a positive duration and the tracks are known, the first
    // cluster ends the walk.
    for (size_t at = segment->body; auto e = element(head, at, segment->end);) {
        size_t next = e->end;
        if (e->id == kInfo) {
            for (size_t in = e->body; const auto f = element(head, in, e->end);) {
                in = f->end;
                if (f->id == kTimecodeScale) scale = unsignedValue(head, *f);
                else if (f->id == kDuration) duration = floatValue(head, *f);
            }
        } else if (e->id == kTracks) {
            haveTracks = true;
            for (size_t in = e->body; const auto f = element(head, in, e->end);) {
                in = f->end;
                if (f->id != kTrackEntry) continue;
                const Track t = readTrack(head, *f);
                if (t.type != 1 && t.type != 2) continue;
                const bool video = t.type == 1;
                // The first track of each kind wins. Because this precedes the codec lookup, an
                // unknown codec in a second audio track does not cause a refusal.
                if (video ? info.hasVideo : info.hasAudio) continue;
                const std::string codec = codecName(t.codec);
                if (codec.empty()) {
                    error = fmt::format("no decoder for its {} codec {}", video ? "video" : "audio", t.codec);
                    return std::nullopt;
                }
                if (video) {
                    info.hasVideo = true;
                    info.videoCodec = codec;
                    info.width = t.width;
                    info.height = t.height;
                    videoFrame = t.frameNanos;
                    // Kept as a fraction of terms up to 30000, and trusted between 5 and 1000 a second.
                    if (t.frameNanos > 0 && t.frameNanos < 1000000000) {
                        const auto [num, den] = nearestFraction(1000000000, static_cast<int64_t>(t.frameNanos), 30000);
                        if (den > 0 && num > 5 * den && num < 1000 * den) info.frameRate = static_cast<double>(num) / static_cast<double>(den);
                    }
                } else {
                    info.hasAudio = true;
                    info.audioCodec = codec;
                    // A rate that is not finite or does not fit an int becomes 0, since converting
                    // such a value would be undefined.
                    info.sampleRate = std::isfinite(t.rate) && t.rate > 0.0 && t.rate < 2147483647.0 ? static_cast<int>(t.rate) : 0;
                    info.channels = static_cast<int>(std::min<uint64_t>(t.channels, 255));
                    audioFrame = t.frameNanos;
                }
            }
        } else if (e->id == kCluster) {
            // Only a file without a duration needs its blocks.
            if (duration && *duration > 0.0 && haveTracks) break;
            if (const std::optional<uint64_t> last = lastBlock(head, *e, next)) lastTick = std::max(lastTick.value_or(0), *last);
        } else if (e->id != kSeekHead && e->id != kCues && e->id != kTags && e->id != kChapters && e->id != kAttachments &&
                   e->cut) {
            break;
        }
        // Guards against a step that makes no progress, which would loop for ever.
        if (next <= at) break;
        at = next;
    }
    if (!haveTracks) return unreadable(error, "no Matroska tracks");
    int64_t micros = 0;
    if (duration && *duration > 0.0) {
        // Duration counts ticks of `scale` nanoseconds: 12345 ticks of 1000000 ns are 12345000
        // microseconds. A value too large for the cast becomes 0, which finish() refuses.
        const double us = *duration * static_cast<double>(scale) * 1000.0 / static_cast<double>(kMicros);
        micros = std::isfinite(us) && us < 9.0e18 ? static_cast<int64_t>(us) : 0;
    } else if (lastTick) {
        // The last block lasts a frame.
        const double ns = static_cast<double>(*lastTick) * static_cast<double>(scale) +
                          static_cast<double>(std::max(videoFrame, audioFrame));
        // A last block at tick 4960 with 1000000 ns ticks and a 40000000 ns frame ends at 5000000
        // microseconds.
        micros = std::isfinite(ns) && ns < 9.0e21 ? static_cast<int64_t>(ns / 1000.0) : 0;
    }
    return finish(std::move(info), micros, error);
}

} // namespace

std::optional<MediaInfo> readContainer(std::string_view head, std::string_view tail, uint64_t size, std::string& error) {
    if (size == 0) return unreadable(error, "the file is empty");
    // The length test must come first, because substr(8, 4) throws when the head is shorter than 8
    // bytes. The other substr calls start at 0 and merely return less.
    if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") return readWav(head, size, error);
    if (head.substr(0, 4) == "OggS") return readOgg(head, tail, error);
    if (head.substr(0, 4) == "\x1a\x45\xdf\xa3") return readMatroska(head, error);
    return unreadable(error, "not a WAV, Ogg or WebM/Matroska file");
}

std::optional<MediaInfo> ContainerProbe::read(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // The error_code form reports a missing file through `ec` instead of throwing.
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (!in || ec) return unreadable(error, "the file does not open");
    std::string head(static_cast<size_t>(std::min<uintmax_t>(size, kMediaHeadBytes)), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // For a small file the two buffers overlap, and up to kMediaTailBytes they are identical. The
    // tail is never larger than the file, so the seek below cannot go negative.
    std::string tail(static_cast<size_t>(std::min<uintmax_t>(size, kMediaTailBytes)), '\0');
    in.seekg(static_cast<std::streamoff>(size - tail.size()));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // A short read sets the stream's fail state and the seek does not clear it, so this one test
    // covers both reads, including a file that shrank after its size was taken.
    if (!in) return unreadable(error, "the file cannot be read to its end");
    return readContainer(head, tail, size, error);
}

} // namespace fl
