// The headless media probe reads WAV, Ogg and WebM/Matroska headers itself: lengths, streams and names
// from hand-made files of each kind, refusals that say why, and no crash on any cut-off file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/ContainerProbe.h"

namespace {

namespace fs = std::filesystem;

// Writes the low `bytes` bytes of a number with the least significant first, as RIFF and Ogg store
// them: le(3, 4) gives 03 00 00 00. Higher bits are dropped, and `bytes` must not pass 8, since a
// shift of 64 is undefined.
std::string le(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
    return out;
}

// The same bytes with the most significant first, the order Matroska uses: be(0x4282, 2) gives 42
// 82.
std::string be(uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
    return out;
}

// ---- WAV

std::string wavFormat(unsigned tag, unsigned channels, uint32_t rate, unsigned bits) {
    // Bytes in one sample frame across the channels. The floor of 1 matters for packed formats:
    // one channel of 4 bits gives 4 / 8 = 0 in integer division, which would also make the byte
    // rate zero.
    const unsigned align = std::max(1u, channels * bits / 8);
    return "fmt " + le(16, 4) + le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}

// The RIFF size leaves out its own eight-byte header, so it counts the four letters of "WAVE" plus
// the chunks.
std::string wav(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

// The size in the header and the bytes that follow are set apart, so a case can claim 100000 bytes
// and hold only 500. No pad byte is added for an odd count.
std::string wavData(uint32_t claimed, size_t bytes) { return "data" + le(claimed, 4) + std::string(bytes, '\0'); }

// ---- Ogg

uint32_t oggCrc(const std::string& page) {
    // Ogg's checksum differs from the CRC-32 of zip files: it starts at zero, takes the high bit
    // first and has no final inversion.
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// One page holding one packet of fewer than 255 bytes.
std::string oggPage(const std::string& packet, uint64_t granule, uint32_t serial, bool first, bool goodCrc = true) {
    // The fields up to the checksum take 4 + 1 + 1 + 8 + 4 + 4 = 22 bytes, which is where the
    // checksum is patched in below. A change to a field's size must move that offset too.
    std::string page = "OggS";
    page += '\0';
    // Flag 0x02 marks the page that begins a logical stream.
    page += static_cast<char>(first ? 0x02 : 0x00);
    // Position, stream serial, page number and checksum. The checksum has to be zero while it is
    // being computed, as the format defines it over a page with that field cleared.
    page += le(granule, 8) + le(serial, 4) + le(0, 4) + le(0, 4);
    // A segment table of one entry. A length below 255 ends the packet there; 255 would mean that
    // it goes on in the next segment, hence the limit on the packet's size.
    page += static_cast<char>(1);
    page += static_cast<char>(packet.size());
    page += packet;
    // Flipping one bit is enough to make the page fail its check while the rest stays well formed.
    const uint32_t crc = oggCrc(page) ^ (goodCrc ? 0u : 1u);
    page.replace(22, 4, le(crc, 4));
    return page;
}

// An identification header of 30 bytes: 7 + 4 + 1 + 4 + 12 + 1 + 1. The last byte is the framing
// bit, which Vorbis requires to be set.
std::string vorbisHeader(unsigned channels, uint32_t rate) {
    return std::string("\x01vorbis", 7) + le(0, 4) + static_cast<char>(channels) + le(rate, 4) + std::string(12, '\0') + '\x88' + '\x01';
}

// The rate field holds 44100, yet the Opus case expects 48000: Opus positions count at 48 kHz
// whatever the input's rate was, so a reader that reported this field would fail that case.
std::string opusHeader(unsigned channels, unsigned preSkip) {
    return std::string("OpusHead") + '\x01' + static_cast<char>(channels) + le(preSkip, 2) + le(44100, 4) + le(0, 2) + '\0';
}

// ---- Matroska

std::string ebmlSize(uint64_t size) { return be(size | (uint64_t{1} << 56), 8); }  // eight-byte form
// An element is its ID, its size and its body. The ID carries its own length marker, so it is
// written in just the bytes its value needs: 0x86 in one, 0x4282 in two, 0x2ad7b1 in three. With
// the fixed eight-byte size, "V_VP8" under 0x86 takes 1 + 8 + 5 = 14 bytes.
std::string el(uint32_t id, const std::string& body) {
    const int idBytes = id > 0xffffff ? 4 : id > 0xffff ? 3 : id > 0xff ? 2 : 1;
    return be(id, idBytes) + ebmlSize(body.size()) + body;
}
std::string uintEl(uint32_t id, uint64_t v) { return el(id, be(v, 8)); }
std::string floatEl(uint32_t id, double v) {
    uint64_t bits;
    // Copies the bit pattern, not the value; a cast to an integer would turn 0.5 into 0.
    std::memcpy(&bits, &v, sizeof bits);
    return el(id, be(bits, 8));
}
std::string ebmlHeader(const std::string& docType) { return el(0x1a45dfa3, el(0x4282, docType)); }
// Track type 1 is video. A frameNanos of zero leaves the frame duration element out altogether
// instead of writing a zero.
std::string videoTrack(const std::string& codec, int w, int h, uint64_t frameNanos) {
    std::string body = uintEl(0x83, 1) + el(0x86, codec) + el(0xe0, uintEl(0xb0, static_cast<uint64_t>(w)) + uintEl(0xba, static_cast<uint64_t>(h)));
    if (frameNanos) body += uintEl(0x23e383, frameNanos);
    return el(0xae, body);
}
// Track type 2 is audio. Matroska stores the sampling rate as a float and the channel count as an
// integer.
std::string audioTrack(const std::string& codec, double rate, unsigned channels) {
    return el(0xae, uintEl(0x83, 2) + el(0x86, codec) + el(0xe1, floatEl(0xb5, rate) + uintEl(0x9f, channels)));
}
// `scale` is nanoseconds per tick, and the duration is in ticks: with 1000000, a duration of
// 2500.0 means 2.5 seconds. Without a value the element is left out.
std::string info(uint64_t scale, std::optional<double> duration) {
    return el(0x1549a966, uintEl(0x2ad7b1, scale) + (duration ? floatEl(0x4489, *duration) : ""));
}
// A cluster at `base` ticks with simple blocks of track 1 at the given relative times.
std::string cluster(uint64_t base, std::vector<int> times) {
    std::string body = uintEl(0xe7, base);
    // A block starts with its track number in EBML form (0x81 is 1), then a signed 16-bit time
    // relative to the cluster, then flags, where 0x80 marks a keyframe.
    for (int t : times) body += el(0xa3, std::string("\x81", 1) + be(static_cast<uint16_t>(t), 2) + '\x80' + "frame");
    return el(0x1f43b675, body);
}
std::string segment(const std::string& body) { return el(0x18538067, body); }

// `error` is there to explain an empty `info`; the tests read it only for that.
struct Result {
    std::optional<fl::MediaInfo> info;
    std::string error;
};

Result read(const std::string& bytes) {
    Result r;
    const std::string_view all(bytes);
    const std::string_view head = all.substr(0, fl::kMediaHeadBytes);
    // The min keeps the subtraction from wrapping below zero. For a file shorter than the tail
    // limit the tail is the whole file, so head and tail may overlap.
    const std::string_view tail = all.substr(all.size() - std::min(all.size(), fl::kMediaTailBytes));
    // The full size goes along because the head and tail of a long file do not show how much lies
    // between them.
    r.info = fl::readContainer(head, tail, bytes.size(), r.error);
    return r;
}

// An empty codec name also stands for "no such stream": the hasAudio and hasVideo checks are
// derived from it. A frame rate of 0.0 means none is known.
struct Expect {
    double seconds;
    const char* container;
    const char* audio;  // codec, "" for none
    int sampleRate, channels;
    const char* video;
    int width, height;
    double frameRate;
};

TEST(ContainerProbeTest, ReadsLengthsStreamsAndNames) {
    const std::string vorbis = vorbisHeader(2, 22050);
    struct Case { const char* what; std::string bytes; Expect expect; };
    // Lengths worked out by hand. The stereo WAV has 4000 bytes / 2 per frame / 8000 Hz = 0.25 s;
    // Opus has (48312 - 312) / 48000 = 1 s; the WebM without a duration has its last block at 300
    // + 100 ms and lasts one 100 ms frame more, so 0.5 s.
    const Case cases[] = {
        {"16-bit mono WAV", wav(wavFormat(1, 1, 22050, 16) + wavData(22050 * 2, 22050 * 2)),
         {1.0, "wav", "pcm_s16le", 22050, 1, "", 0, 0, 0.0}},
        {"8-bit stereo WAV after an odd-sized chunk", wav("LIST" + le(3, 4) + "abc" + '\0' + wavFormat(1, 2, 8000, 8) + wavData(4000, 4000)),
         {0.25, "wav", "pcm_u8", 8000, 2, "", 0, 0, 0.0}},
        {"float WAV", wav(wavFormat(3, 1, 48000, 32) + wavData(4 * 12000, 4 * 12000)), {0.25, "wav", "pcm_f32le", 48000, 1, "", 0, 0, 0.0}},
        {"WAV still being written", wav(wavFormat(1, 1, 1000, 16) + wavData(0xffffffffu, 1000)), {0.5, "wav", "pcm_s16le", 1000, 1, "", 0, 0, 0.0}},
        {"cut WAV: the samples that are there", wav(wavFormat(1, 1, 1000, 16) + wavData(100000, 500)), {0.25, "wav", "pcm_s16le", 1000, 1, "", 0, 0, 0.0}},
        {"Ogg Vorbis: the last page's position", oggPage(vorbis, 0, 7, true) + oggPage("a", 22050, 7, false) + oggPage("b", 33075, 7, false),
         {1.5, "ogg", "vorbis", 22050, 2, "", 0, 0, 0.0}},
        {"Ogg Vorbis: a broken last page is passed over", oggPage(vorbis, 0, 7, true) + oggPage("a", 22050, 7, false) + oggPage("b", 33075, 7, false, false),
         {1.0, "ogg", "vorbis", 22050, 2, "", 0, 0, 0.0}},
        {"Ogg Vorbis beside another stream", oggPage("fishead", 0, 1, true) + oggPage(vorbis, 0, 2, true) + oggPage("x", 99999, 1, false) + oggPage("a", 11025, 2, false),
         {0.5, "ogg", "vorbis", 22050, 2, "", 0, 0, 0.0}},
        {"Ogg Opus, less its pre-skip", oggPage(opusHeader(1, 312), 0, 3, true) + oggPage("a", 48000 + 312, 3, false),
         {1.0, "ogg", "opus", 48000, 1, "", 0, 0, 0.0}},
        {"WebM video and sound", ebmlHeader("webm") + segment(info(1000000, 2500.0) + el(0x1654ae6b, videoTrack("V_VP8", 320, 240, 40000000) + audioTrack("A_OPUS", 48000.0, 2))),
         {2.5, "matroska,webm", "opus", 48000, 2, "vp8", 320, 240, 25.0}},
        {"Matroska, 30000/1001 frames a second", ebmlHeader("matroska") + segment(info(1000000, 1001.0) + el(0x1654ae6b, videoTrack("V_VP9", 64, 48, 33366667))),
         {1.001, "matroska,webm", "", 0, 0, "vp9", 64, 48, 30000.0 / 1001.0}},
        {"WebM without a duration: the last block's end", ebmlHeader("webm") + segment(info(1000000, std::nullopt) + el(0x1654ae6b, videoTrack("V_VP9", 16, 16, 100000000)) + cluster(0, {0, 100, 200}) + cluster(300, {0, 100})),
         {0.5, "matroska,webm", "", 0, 0, "vp9", 16, 16, 10.0}},
        {"WebM without a frame duration", ebmlHeader("webm") + segment(info(1000000, 1000.0) + el(0x1654ae6b, videoTrack("V_AV1", 8, 8, 0))),
         {1.0, "matroska,webm", "", 0, 0, "av1", 8, 8, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = read(c.bytes);
        // Has to be an ASSERT: it leaves the test before an empty optional is dereferenced.
        ASSERT_TRUE(r.info) << r.error;
        const fl::MediaInfo& i = *r.info;
        EXPECT_DOUBLE_EQ(i.duration, c.expect.seconds);
        EXPECT_EQ(i.container, c.expect.container);
        EXPECT_EQ(i.hasAudio, *c.expect.audio != '\0');
        EXPECT_EQ(i.audioCodec, c.expect.audio);
        EXPECT_EQ(i.sampleRate, c.expect.sampleRate);
        EXPECT_EQ(i.channels, c.expect.channels);
        EXPECT_EQ(i.hasVideo, *c.expect.video != '\0');
        EXPECT_EQ(i.videoCodec, c.expect.video);
        EXPECT_EQ(i.width, c.expect.width);
        EXPECT_EQ(i.height, c.expect.height);
        // Allows only a few units in the last place, so 30000/1001 must come back as that
        // fraction; 1e9 / 33366667 is already too far off.
        EXPECT_DOUBLE_EQ(i.frameRate, c.expect.frameRate);
    }
}

TEST(ContainerProbeTest, RefusesWhatItCannotReadAndSaysWhy) {
    const std::string vorbis = vorbisHeader(1, 22050);
    const std::string tracks = el(0x1654ae6b, videoTrack("V_VP9", 16, 16, 40000000));
    struct Case { const char* what; std::string bytes; const char* why; };
    // Each `why` is the start of the expected message. "\x7f" is split from "FLAC" because F is a
    // hex digit and would be taken into the escape. The position ~0 is Ogg's mark for a page on
    // which no packet ends, so it gives no length.
    const Case cases[] = {
        {"another kind of file", "\x89PNG\r\n\x1a\n and so on", "cannot be read as media: not a WAV, Ogg or WebM/Matroska file"},
        {"WAV without samples", wav(wavFormat(1, 1, 22050, 16)), "cannot be read as media: a WAV file without a data chunk"},
        {"WAV samples before their format", wav(wavData(100, 100) + wavFormat(1, 1, 22050, 16)), "cannot be read as media: a WAV data chunk before"},
        {"compressed WAV", wav(wavFormat(2, 1, 22050, 4) + wavData(100, 100)), "no decoder for its audio codec (WAV format 0x0002, 4 bits)"},
        {"WAV with no rate", wav(wavFormat(1, 1, 0, 16) + wavData(100, 100)), "cannot be read as media: a WAV format chunk with no channels"},
        {"WAV of no length", wav(wavFormat(1, 1, 22050, 16) + wavData(0, 0)), "has no length"},
        {"Ogg with a broken first page", oggPage(vorbis, 0, 1, true, false), "cannot be read as media: its first Ogg page is broken"},
        {"Ogg Theora", oggPage("\x80theora and more", 0, 1, true), "no decoder for its video codec theora"},
        {"Ogg FLAC", oggPage("\x7f" "FLAC and more", 0, 1, true), "no decoder for its audio codec flac"},
        {"Ogg of another stream only", oggPage("fishead", 0, 1, true) + oggPage("x", 10, 1, false), "has no audio or video stream"},
        {"Ogg without a position", oggPage(vorbis, 0, 1, true) + oggPage("a", ~uint64_t{0}, 1, false), "has no length"},
        {"Matroska of another kind", ebmlHeader("mp4") + segment(info(1000000, 1000.0) + tracks), "cannot be read as media: a Matroska header of another kind"},
        {"Matroska without a segment", ebmlHeader("webm"), "cannot be read as media: no Matroska segment"},
        {"Matroska without tracks", ebmlHeader("webm") + segment(info(1000000, 1000.0)), "cannot be read as media: no Matroska tracks"},
        {"Matroska with pictures and no tracks", ebmlHeader("webm") + segment(info(1000000, 1000.0) + cluster(0, {0})), "cannot be read as media: no Matroska tracks"},
        {"Matroska of an unknown codec", ebmlHeader("webm") + segment(info(1000000, 1000.0) + el(0x1654ae6b, videoTrack("V_SOMETHING", 16, 16, 0))),
         "no decoder for its video codec V_SOMETHING"},
        {"Matroska of no length", ebmlHeader("webm") + segment(info(1000000, std::nullopt) + tracks), "has no length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = read(c.bytes);
        EXPECT_FALSE(r.info);
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // test.
        EXPECT_EQ(r.error.rfind(c.why, 0), 0u) << r.error;
    }
    std::string error;
    EXPECT_FALSE(fl::readContainer({}, {}, 0, error));
    EXPECT_EQ(error, "cannot be read as media: the file is empty");
}

// A frame duration in nanoseconds becomes a fraction of terms up to 30000, trusted between 5 and 1000
// frames a second; the fractions are those FFmpeg keeps for the same durations.
TEST(ContainerProbeTest, FrameRatesAreKeptAsFractions) {
    struct Case { uint64_t nanos; double rate; };
    // 41666666 ns is 24.0000004 frames a second and settles on 24. For 16683333 ns, 60000/1001 has
    // too large a term, so 19001/317 stands in. 1000001 ns rounds to exactly 1000, which is
    // expected to be refused like the rates far outside the range.
    const Case cases[] = {
        {33366667, 30000.0 / 1001.0}, {41666666, 24.0}, {66666666, 15.0}, {40000000, 25.0}, {16683333, 19001.0 / 317.0},
        {123456789, 8.1}, {1000001, 0.0}, {7, 0.0}, {999999999, 0.0}, {2000000000, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nanos);
        const Result r = read(ebmlHeader("webm") + segment(info(1000000, 1000.0) + el(0x1654ae6b, videoTrack("V_VP9", 16, 16, c.nanos))));
        // A frame duration that is not trusted must not cost the file: it still reads, with a rate
        // of 0.0.
        ASSERT_TRUE(r.info) << r.error;
        EXPECT_DOUBLE_EQ(r.info->frameRate, c.rate);
    }
}

// Every prefix of a file, as a copy cut short would leave it: read or refused, never a crash, and never
// longer than the whole file.
TEST(ContainerProbeTest, EveryCutOffFileIsReadOrRefused) {
    std::vector<std::string> files = {
        wav("LIST" + le(3, 4) + "abc" + '\0' + wavFormat(1, 2, 8000, 8) + wavData(400, 400)),
        oggPage(vorbisHeader(2, 22050), 0, 7, true) + oggPage("a", 22050, 7, false) + oggPage("b", 33075, 7, false),
        ebmlHeader("webm") + segment(info(1000000, std::nullopt) + el(0x1654ae6b, videoTrack("V_VP9", 16, 16, 100000000)) + cluster(0, {0, 100})),
    };
    for (const char* game : {"audio/click.wav", "audio/tone.ogg", "video/pattern.webm"}) {
        std::ifstream in(fs::path(FUSELAB_CONTENT_DIR) / game, std::ios::binary);
        // A file that did not open yields an empty string here, which the size check below turns
        // into a failure naming it.
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(files.back().size(), 1000u) << game;
    }
    for (const std::string& whole : files) {
        const Result full = read(whole);
        ASSERT_TRUE(full.info) << full.error;
        // Goes byte by byte through the first 600, where the headers lie, then in steps of 97 to
        // keep long files quick: 599, 600, 697. It starts at the empty file and stops short of the
        // whole one.
        for (size_t n = 0; n < whole.size(); n += n < 600 ? 1 : 97) {
            const Result r = read(whole.substr(0, n));
            if (r.info) {
                // A cut may lose time but not add it: the Ogg file above, cut inside its last
                // page, can fall back from 1.5 s to the 1.0 s of the page before.
                EXPECT_LE(r.info->duration, full.info->duration) << n << " bytes";
            } else {
                EXPECT_FALSE(r.error.empty()) << n << " bytes";
            }
        }
    }
}

} // namespace
