/*
 * Runs a post-processing chain over small synthetic pictures in a real GL or GLES context and
 * measures the pixels that come out. A test builds a rig, checks that it has no problem, sets the
 * camera's switches, uploads a colour picture and sometimes a depth picture, then runs the chain
 * and compares output with input through difference and edge measures. Single-effect expectations
 * sit in a table that is played on both kinds of context. The separate tests reuse one rig for
 * several runs, so they also cover what the chain keeps between runs when parameters, profiles or
 * picture sizes change.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GlTestContext.h"
#include "support/TestContent.h"

#include "platform/Engine.h"
#include "platform/sdl/PostChain.h"

namespace {

constexpr int kSize = 128;    // input pictures are square, pixels
// An offset other than zero exposes a chain that ignores the target position, and the strip left
// on every side, 128 + 2 * 8 = 144 pixels in full, shows stray writes.
constexpr int kMargin = 8;    // the chain writes at this offset into a larger target
// These planes go both to the rig's camera and into windowDepth(). The two uses must agree, or a
// depth written for 1 m would stand for another distance when the chain turns it back into metres.
constexpr float kNear = 0.1f;
constexpr float kFar = 100.0f;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // Every byte starts at zero, alpha included, so a pixel that is not set stays transparent
    // black.
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w * h * 4), 0) {}
    uint8_t* at(int x, int y) { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
    const uint8_t* at(int x, int y) const { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
    // Colour values must lie in 0..255, since the casts keep only the low eight bits: 256 would
    // become 0. Alpha is always made opaque.
    void set(int x, int y, int r, int g, int b) {
        uint8_t* p = at(x, y);
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
        p[3] = 255;
    }
};

// ---- synthetic pictures (rows from the bottom, as GL stores them)

enum class Picture { Noise, Diagonal, Dot, DimDot, Grey, Coloured, Stripes };

// The diagonal's edge: above the line y = 0.4 x + 30 is white.
bool aboveDiagonal(int x, int y) { return static_cast<float>(y) + 0.5f > 0.4f * (static_cast<float>(x) + 0.5f) + 30.0f; }
// Perpendicular distance from the pixel's centre to the line. The vertical gap is divided by
// sqrt(1 + 0.4 * 0.4) = sqrt(1.16), so a change of the slope has to be made here and in
// aboveDiagonal() together.
float distanceToDiagonal(int x, int y) {
    return std::fabs(static_cast<float>(y) + 0.5f - 0.4f * (static_cast<float>(x) + 0.5f) - 30.0f) / std::sqrt(1.16f);
}

Image picture(Picture kind) {
    Image img(kSize, kSize);
    // A fixed seed and a fixed pixel order give the same noise on every call, so a failing
    // comparison can be repeated.
    uint32_t seed = 12345;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            switch (kind) {
            case Picture::Noise: {
                // Unsigned overflow wraps by definition, which this generator relies on. The
                // colours come from the upper three bytes because the low bits of such a sequence
                // repeat after short periods.
                seed = seed * 1664525u + 1013904223u;
                img.set(x, y, static_cast<int>(seed >> 24), static_cast<int>((seed >> 16) & 255), static_cast<int>((seed >> 8) & 255));
                break;
            }
            case Picture::Diagonal: {
                const int v = aboveDiagonal(x, y) ? 255 : 0;
                img.set(x, y, v, v, v);
                break;
            }
            case Picture::Dot:
            case Picture::DimDot: {
                // A square of 3 by 3 pixels, columns and rows 63 to 65 when kSize is 128.
                const bool dot = std::abs(x - kSize / 2) <= 1 && std::abs(y - kSize / 2) <= 1;
                const int v = dot ? (kind == Picture::Dot ? 255 : 100) : 0;
                img.set(x, y, v, v, v);
                break;
            }
            case Picture::Grey: img.set(x, y, 128, 128, 128); break;
            case Picture::Coloured: img.set(x, y, 200, 60, 40); break;
            case Picture::Stripes: {
                // Stripes are four pixels wide: columns 0 to 3 are black, 4 to 7 white, and so on.
                // Column 0 is therefore black.
                const int v = (x / 4) % 2 ? 255 : 0;
                img.set(x, y, v, v, v);
                break;
            }
            }
        }
    return img;
}

// Window depth (0..1) of a point `distance` metres in front of a camera with the test's clip planes.
double windowDepth(double distance) {
    const double n = kNear, f = kFar;
    // The usual perspective depth mapping: the near plane gives -1 and the far plane 1. For a
    // distance of 1 m it is 1.0020 - 0.2002 = 0.8018, which the next step turns into a window
    // depth of about 0.9009. The distance must not be zero.
    const double ndc = (f + n) / (f - n) - 2.0 * f * n / ((f - n) * distance);
    return ndc * 0.5 + 0.5;
}

// ---- the rig: a context, the chain, a camera with a volume whose profile comes from a content file

constexpr const char* kGamePrefix = "game:";

// Owns everything one test needs to run the chain. Check problem() before anything else: after a
// context error the constructor stops early, and the world, camera and volume pointers are still
// null. Then call setColor() before run(), because the picture's size also sets the size of the
// rect that is drawn and read back.
class PostRig {
public:
    // `effects`: the profile's effect list, or "game:NAME" for the game's own postprocess/NAME.json.
    PostRig(bool gles, const std::string& effects, int size = kSize)
        : context_(gles, 64, 64), size_(size) {
        if (!context_.error().empty()) return;
        std::string path = "postprocess/test.json";
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. For example "game:level" becomes postprocess/level.json from the copied
        // game content.
        if (effects.rfind(kGamePrefix, 0) == 0) {
            content_.copyGame({"postprocess"});
            path = "postprocess/" + effects.substr(std::string(kGamePrefix).size()) + ".json";
        } else {
            // The list is placed between the brackets as it is, so an empty string gives a valid
            // profile with no effects.
            content_.file(path, R"({ "effects": [)" + effects + "] }");
        }
        // The content has to be in place before this point, because the volume loads its profile
        // from the path a few steps below.
        world_ = std::make_unique<fl::World>(content_.content());
        fl::GameObject* object = world_->createObject("Main Camera");
        camera_ = object->addComponent<fl::Camera>();
        camera_->nearClip = kNear;
        camera_->farClip = kFar;
        volume_ = object->addComponent<fl::PostProcessVolume>();
        volume_->profile.path = path;
        // Both results are only stored here, as a constructor cannot return them; problem()
        // reports them to the test.
        profileLoaded_ = volume_->loadProfile();
        initialised_ = chain_.init(context_.gl(), initError_);

        fl::GlApi& gl = context_.gl();
        // Texture parameters stay at GL's defaults on purpose: the chain's samplers decide filtering.
        gl.GenTextures(1, &color_);
        // With GL's default minifying filter, which expects mipmaps, a texture with a single level
        // counts as incomplete when sampled. Colour and depth therefore give usable values only
        // through sampler objects that set another filter.
        gl.GenTextures(1, &depth_);
        gl.GenTextures(1, &targetTexture_);
        gl.GenFramebuffers(1, &target_);
        gl.BindTexture(GL_TEXTURE_2D, targetTexture_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size + 2 * kMargin, size + 2 * kMargin, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, target_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture_, 0);
        // Starts with every pixel on the far plane, so tests that do not care about depth need not
        // set any.
        setDepth([](int, int) { return 1.0; });
    }
    ~PostRig() {
        // After a context error no GL names were created, so there is nothing to delete. Otherwise
        // this body runs before the members are destroyed, while context_ still exists.
        if (!context_.error().empty()) return;
        fl::GlApi& gl = context_.gl();
        gl.DeleteFramebuffers(1, &target_);
        GLuint textures[3] = {color_, depth_, targetTexture_};
        gl.DeleteTextures(3, textures);
    }
    // A copy would hold the same GL names and delete them a second time.
    PostRig(const PostRig&) = delete;
    PostRig& operator=(const PostRig&) = delete;

    // Empty when the rig is ready.
    std::string problem() const {
        // The context comes first because its failure also leaves the two flags below false, and
        // the message would then blame the profile.
        if (!context_.error().empty()) return context_.error();
        if (!profileLoaded_) return "profile did not load";
        if (!initialised_) return initError_;
        return {};
    }

    void setColor(const Image& img) {
        fl::GlApi& gl = context_.gl();
        gl.BindTexture(GL_TEXTURE_2D, color_);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The storage is specified anew on each call, so pictures of different sizes can follow
        // one another in the same rig.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
        inputWidth_ = img.width;
        inputHeight_ = img.height;
    }
    // Window depth per pixel.
    template <typename Fn>
    void setDepth(Fn depthAt) {
        // The depth picture is always size_ by size_, whatever size the colour picture has.
        std::vector<uint32_t> data(static_cast<size_t>(size_ * size_));
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
                data[static_cast<size_t>(y * size_ + x)] = static_cast<uint32_t>(std::llround(depthAt(x, y) * 4294967295.0));
        // The values were scaled to the full 32-bit range: 1.0 became 4294967295, which GL reads
        // as exactly 1.0 for unsigned integer depth. Depths outside 0..1 would not fit the type.
        fl::GlApi& gl = context_.gl();
        gl.BindTexture(GL_TEXTURE_2D, depth_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size_, size_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, data.data());
    }

    // Runs the chain into the target at (kMargin, kMargin) and reads back the camera's rect; `border`
    // tells whether everything around the rect kept the clear colour.
    Image run(bool* border = nullptr) {
        fl::GlApi& gl = context_.gl();
        const int full = size_ + 2 * kMargin;
        gl.BindFramebuffer(GL_FRAMEBUFFER, target_);
        gl.Viewport(0, 0, full, full);
        // Magenta comes back as exactly 255, 0, 255, so the border check below can compare without
        // a tolerance.
        gl.ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        fl::PostInput in;
        in.color = color_;
        // A texture name of 0 tells the chain that there is no depth; dropDepth() leads here.
        in.depth = withDepth_ ? depth_ : 0;
        in.width = inputWidth_;
        in.height = inputHeight_;
        in.camera = camera_;
        in.target = target_;
        in.targetX = kMargin;
        in.targetY = kMargin;
        chain_.run(*world_, in);
        // Catches GL errors raised by the chain or by the setup before it, and reports them
        // against this run.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        Image all(full, full);
        // Bound again so that the read does not depend on which framebuffer the chain left bound.
        gl.BindFramebuffer(GL_FRAMEBUFFER, target_);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, full, full, GL_RGBA, GL_UNSIGNED_BYTE, all.rgba.data());
        Image out(inputWidth_, inputHeight_);
        bool untouched = true;
        // Sorts the whole target into the camera's rect and the rest. Target pixel (8, 8) becomes
        // output pixel (0, 0). With an input smaller than size_ the unused part of the target
        // counts as border too, so drawing at an earlier, larger size is noticed.
        for (int y = 0; y < full; ++y)
            for (int x = 0; x < full; ++x) {
                const uint8_t* p = all.at(x, y);
                const int ix = x - kMargin, iy = y - kMargin;
                if (ix >= 0 && iy >= 0 && ix < inputWidth_ && iy < inputHeight_)
                    std::copy(p, p + 4, out.at(ix, iy));
                else if (p[0] != 255 || p[1] != 0 || p[2] != 255)
                    untouched = false;
            }
        if (border) *border = untouched;
        return out;
    }

    // Runs without a depth texture from now on.
    void dropDepth() { withDepth_ = false; }
    fl::Camera& camera() { return *camera_; }
    fl::PostProcessVolume& volume() { return *volume_; }
    fl::World& world() { return *world_; }

private:
    // Members are destroyed in reverse order, so the chain goes first, then the world, then the
    // content, and the context last. Keep context_ on top: the objects below use its GL functions.
    fltest::GlTestContext context_;
    fltest::TempContent content_;
    std::unique_ptr<fl::World> world_;
    fl::Camera* camera_ = nullptr;
    fl::PostProcessVolume* volume_ = nullptr;
    fl::PostChain chain_;
    bool profileLoaded_ = false;
    bool initialised_ = false;
    std::string initError_;
    int size_;
    int inputWidth_ = 0;
    int inputHeight_ = 0;
    bool withDepth_ = true;
    GLuint color_ = 0, depth_ = 0, targetTexture_ = 0, target_ = 0;
};

// ---- measures

int channelDiff(const Image& a, const Image& b, int x, int y) {
    // The largest difference among red, green and blue; alpha is left out. A change of 3 in red
    // and 7 in blue gives 7.
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
    return d;
}
template <typename Fn>
int maxDiffWhere(const Image& a, const Image& b, Fn where) {
    // Stays 0 when the predicate selects no pixel at all. Both pictures must have the same size,
    // because the loops follow the first one only.
    int d = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (where(x, y)) d = std::max(d, channelDiff(a, b, x, y));
    return d;
}
int maxDiff(const Image& a, const Image& b) { return maxDiffWhere(a, b, [](int, int) { return true; }); }
long sumDiff(const Image& a, const Image& b) {
    long s = 0;
    // Every fourth byte is alpha and is skipped. Unlike maxDiff(), the total grows with the number
    // of changed pixels, so it tells how much a filter did and not how strongly it did it at one
    // place.
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) s += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return s;
}
// Pixels within 2 of the diagonal's edge that are neither black nor white.
int softenedEdgePixels(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (distanceToDiagonal(x, y) < 2.0f && img.at(x, y)[0] > 12 && img.at(x, y)[0] < 243) ++n;
    return n;
}
// The limit is 3 while softenedEdgePixels() counts up to 2. Pixels between the two belong to
// neither measure, which leaves a filter some room at the rim of the edge.
bool farFromDiagonal(int x, int y) { return distanceToDiagonal(x, y) > 3.0f; }
// Reads red alone, which is enough for pictures whose three channels are equal.
double grey(const Image& img, int x, int y) { return img.at(x, y)[0]; }

// ---- the table

using Check = void (*)(const Image& in, const Image& out);

// One row of the table. The check is a plain function pointer, so a lambda used for it must not
// capture anything; it can still use constants such as kSize.
struct Case {
    const char* name;
    const char* effects;  // the profile's effect list
    Picture picture;
    bool splitDepth;      // left half at the focus distance (1 m), right half on the far plane
    fl::Antialiasing antialiasing;
    bool postProcessing;
    Check check;
};

// Settings strong enough to show clearly on noise. Used with post-processing switched off, they
// prove that the switch stops every one of them.
const char* const kStrongEffects =
    R"({ "type": "Bloom", "intensity": 20, "threshold": 0.2 },
       { "type": "Vignette", "intensity": 0.8, "smoothness": 0.5 },
       { "type": "ColorGrading", "saturation": -100, "postExposure": 1 },
       { "type": "DepthOfField", "focusDistance": 1, "aperture": 1.4, "focalLength": 100 })";

// The same parameters as in kStrongEffects with the active flag cleared, so the flag alone
// accounts for an unchanged picture. Keep the two lists in step.
const char* const kInactiveEffects =
    R"({ "type": "Bloom", "active": false, "intensity": 20, "threshold": 0.2 },
       { "type": "Vignette", "active": false, "intensity": 0.8, "smoothness": 0.5 },
       { "type": "ColorGrading", "active": false, "saturation": -100, "postExposure": 1 },
       { "type": "DepthOfField", "active": false, "focusDistance": 1, "aperture": 1.4, "focalLength": 100 })";

// Exact in the colour channels; maxDiff() does not look at alpha.
void expectExactCopy(const Image& in, const Image& out) { EXPECT_EQ(maxDiff(in, out), 0); }

void expectSoftenedDiagonal(const Image& in, const Image& out) {
    // The input holds only 0 and 255, so it must count no blended pixels. This confirms that
    // whatever is counted in the output was made by the filter.
    EXPECT_EQ(softenedEdgePixels(in), 0);
    // The edge crosses about 110 columns; most of its steps must be blended.
    EXPECT_GT(softenedEdgePixels(out), 60);
    EXPECT_EQ(maxDiffWhere(in, out, farFromDiagonal), 0) << "flat areas must stay as they are";
}

// The row's place is its test parameter and its name becomes part of the test's name, so names
// must be unique and hold only letters and digits.
const Case kCases[] = {
    {"PostOffAndNoAntialiasingCopiesExactly", kStrongEffects, Picture::Noise, true, fl::Antialiasing::None, false,
     expectExactCopy},
    {"NoProfileEffectsCopiesExactly", "", Picture::Noise, false, fl::Antialiasing::None, true, expectExactCopy},
    {"InactiveEffectsChangeNothing", kInactiveEffects, Picture::Noise, true, fl::Antialiasing::None, true,
     expectExactCopy},
    {"FastApproximateSoftensTheDiagonal", "", Picture::Diagonal, false, fl::Antialiasing::FastApproximate, true,
     expectSoftenedDiagonal},
    {"SubpixelMorphologicalSoftensTheDiagonal", "", Picture::Diagonal, false, fl::Antialiasing::SubpixelMorphological,
     true, expectSoftenedDiagonal},
    {"SubpixelMorphologicalKeepsFlatAreas", "", Picture::Grey, false, fl::Antialiasing::SubpixelMorphological, true,
     expectExactCopy},
    {"BloomSpreadsLightAroundTheDot", R"({ "type": "Bloom", "intensity": 20, "threshold": 0.5 })", Picture::Dot, false,
     fl::Antialiasing::None, true,
     [](const Image& in, const Image& out) {
         // The dot covers one pixel on each side of the centre, so the nearest sample, four pixels
         // away, lies on black input and any light there must come from the glow.
         const int c = kSize / 2;
         // Fading with the distance, on every side.
         for (auto [r, least] : {std::pair{4, 4.0}, std::pair{6, 2.0}, std::pair{8, 1.0}}) {
             EXPECT_EQ(grey(in, c + r, c), 0.0);
             EXPECT_GT(grey(out, c + r, c), least) << "glow " << r << " pixels from the dot";
             EXPECT_GT(grey(out, c, c - r), least);
             EXPECT_GT(grey(out, c - r, c), least);
             EXPECT_GT(grey(out, c, c + r), least);
         }
         EXPECT_GE(grey(out, c, c), 250.0);
         EXPECT_LE(grey(out, 2, 2), 2.0) << "far corner stays dark";
     }},
    {"BloomBelowThresholdDoesNothing", R"({ "type": "Bloom", "intensity": 20, "threshold": 0.9, "softKnee": 0 })",
     Picture::DimDot, false, fl::Antialiasing::None, true,
     [](const Image& in, const Image& out) { EXPECT_LE(maxDiff(in, out), 1); }},
    {"InactiveBloomDoesNothing", R"({ "type": "Bloom", "active": false, "intensity": 20, "threshold": 0.5 })",
     Picture::Dot, false, fl::Antialiasing::None, true, expectExactCopy},
    {"VignetteDarkensTheCorners", R"({ "type": "Vignette", "intensity": 0.5, "smoothness": 0.5 })", Picture::Grey,
     false, fl::Antialiasing::None, true,
     [](const Image& in, const Image& out) {
         // The centre may move by one step of rounding. The input is 128 everywhere, so each
         // corner must fall below 64.
         EXPECT_NEAR(grey(out, kSize / 2, kSize / 2), grey(in, kSize / 2, kSize / 2), 1.0);
         for (int x : {0, kSize - 1})
             for (int y : {0, kSize - 1}) EXPECT_LT(grey(out, x, y), 0.5 * grey(in, x, y)) << x << "," << y;
     }},
    // With bloom on, the vignette's factor comes from the quarter-size glow pass: the same darkening.
    {"VignetteWithBloomDarkensTheCorners",
     R"({ "type": "Bloom", "intensity": 1, "threshold": 4 }, { "type": "Vignette", "intensity": 0.5, "smoothness": 0.5 })",
     Picture::Grey, false, fl::Antialiasing::None, true,
     [](const Image& in, const Image& out) {
         // A bloom threshold of 4 lies above 1.0, the most an 8-bit picture can hold, so the
         // limits can be the same as without bloom.
         EXPECT_NEAR(grey(out, kSize / 2, kSize / 2), grey(in, kSize / 2, kSize / 2), 1.0);
         for (int x : {0, kSize - 1})
             for (int y : {0, kSize - 1}) EXPECT_LT(grey(out, x, y), 0.5 * grey(in, x, y)) << x << "," << y;
     }},
    {"SaturationMinus100MakesColourGrey", R"({ "type": "ColorGrading", "saturation": -100 })", Picture::Coloured, false,
     fl::Antialiasing::None, true,
     [](const Image&, const Image& out) {
         // The picture has one flat colour, so any pixel would do. The three channels are compared
         // in pairs with a tolerance of 2 for rounding.
         const uint8_t* p = out.at(40, 70);
         EXPECT_NEAR(p[0], p[1], 2);
         EXPECT_NEAR(p[1], p[2], 2);
         EXPECT_GT(p[1], 60) << "grey keeps the brightness, it does not go black";
     }},
    {"DepthOfFieldBlursTheFarHalfOnly",
     R"({ "type": "DepthOfField", "focusDistance": 1, "aperture": 1.4, "focalLength": 100, "kernelSize": 1 })",
     Picture::Stripes, true, fl::Antialiasing::None, true,
     [](const Image& in, const Image& out) {
         // Depth changes at column 64. Columns 0 to 59 must match exactly, and the four next to
         // the boundary are left out because blur from the far side may reach them.
         EXPECT_EQ(maxDiffWhere(in, out, [](int x, int) { return x < kSize / 2 - 4; }), 0) << "in focus stays sharp";
         // Far half: the 0/255 stripes melt towards their mean.
         int spread = 0;
         // Measures columns 76 to 119, clear of the depth boundary and the picture's rim.
         // Untouched stripes would give a spread of 128; a result below 50 means that red stays
         // within 79 to 177.
         for (int y = 8; y < kSize - 8; ++y)
             for (int x = kSize / 2 + 12; x < kSize - 8; ++x) spread = std::max(spread, std::abs(int(out.at(x, y)[0]) - 128));
         EXPECT_LT(spread, 50);
     }},
};

class PostChainCases : public ::testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(PostChainCases, Table) {
    const Case& c = kCases[std::get<0>(GetParam())];
    PostRig rig(std::get<1>(GetParam()), c.effects);
    // Must come before camera(), which dereferences a pointer that is null when the context
    // failed.
    ASSERT_EQ(rig.problem(), "");
    rig.camera().postProcessing = c.postProcessing;
    rig.camera().antialiasing = static_cast<int>(c.antialiasing);
    const Image in = picture(c.picture);
    rig.setColor(in);
    // The left half gets a window depth of about 0.9009, which is 1 m, and the right half 1.0, the
    // far plane.
    if (c.splitDepth) rig.setDepth([](int x, int) { return x < kSize / 2 ? windowDepth(1.0) : 1.0; });
    bool border = false;
    const Image out = rig.run(&border);
    EXPECT_TRUE(border) << "wrote outside the camera's rect";
    c.check(in, out);
    EXPECT_EQ(rig.world().errorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(PostChain, PostChainCases,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kCases)), ::testing::Bool()),
                         [](const auto& param) {
                             // Puts the context kind behind the row's name, which keeps the two
                             // runs of a row apart.
                             return std::string(kCases[std::get<0>(param.param)].name) +
                                    (std::get<1>(param.param) ? "_Gles" : "_Gl");
                         });

// ---- comparisons and changes over runs

TEST(PostChain, MorphologicalDiffersFromFastApproximate) {
    // Each pass builds its own rig and context. Within a pass all three modes share one chain, so
    // the last run also shows that switching antialiasing off leaves nothing of the earlier
    // filters behind.
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "GLES 3.0" : "GL 3.3 core");
        PostRig rig(gles, "");
        ASSERT_EQ(rig.problem(), "");
        const Image in = picture(Picture::Diagonal);
        rig.setColor(in);
        rig.camera().antialiasing = static_cast<int>(fl::Antialiasing::FastApproximate);
        const Image fxaa = rig.run();
        rig.camera().antialiasing = static_cast<int>(fl::Antialiasing::SubpixelMorphological);
        const Image smaa = rig.run();
        rig.camera().antialiasing = static_cast<int>(fl::Antialiasing::None);
        const Image none = rig.run();
        EXPECT_EQ(maxDiff(in, none), 0);
        // Each differs from the other by a good share of what it changed at all.
        const long fxaaChange = sumDiff(in, fxaa), smaaChange = sumDiff(in, smaa), between = sumDiff(fxaa, smaa);
        // Both filters must have done something first; otherwise the comparison below would hold
        // for tiny differences. If they changed the picture by 8000 and 10000, they must differ
        // from each other by more than 2000.
        EXPECT_GT(fxaaChange, 3000);
        EXPECT_GT(smaaChange, 3000);
        EXPECT_GT(between, std::min(fxaaChange, smaaChange) / 4) << fxaaChange << " " << smaaChange;
    }
}

// The morphological filter only works near edges; a pixel is blended from its own weights and those of
// the neighbours above and to the right. Every mirror image of the diagonal (edges facing each way,
// light over dark and dark over light) must be softened as much as the picture itself.
Image mirrored(const Image& img, bool flipX, bool flipY, bool invert) {
    Image out(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Takes red only and writes it to all channels, so this suits grey pictures. Applying
            // it twice with the same flags restores the picture, because each flip and 255 - v
            // undo themselves.
            const uint8_t* p = img.at(flipX ? img.width - 1 - x : x, flipY ? img.height - 1 - y : y);
            const int v = invert ? 255 - p[0] : p[0];
            out.set(x, y, v, v, v);
        }
    return out;
}

TEST(PostChain, MorphologicalSoftensEdgesFacingEveryWay) {
    PostRig rig(false, "");
    ASSERT_EQ(rig.problem(), "");
    rig.camera().antialiasing = static_cast<int>(fl::Antialiasing::SubpixelMorphological);
    const Image in = picture(Picture::Diagonal);
    rig.setColor(in);
    const int reference = softenedEdgePixels(rig.run());
    EXPECT_GT(reference, 60);
    for (int k = 1; k < 8; ++k) {
        // The bits of k select the changes: 5 is binary 101, so it flips x and inverts. Starting
        // at 1 leaves out the unchanged picture, which already gave the reference.
        const bool flipX = k & 1, flipY = k & 2, invert = k & 4;
        SCOPED_TRACE(::testing::Message() << "flip x " << flipX << ", flip y " << flipY << ", inverted " << invert);
        rig.setColor(mirrored(in, flipX, flipY, invert));
        // Mirrored and inverted back, so the diagonal's own helpers measure it.
        const Image out = mirrored(rig.run(), flipX, flipY, invert);
        // Integer arithmetic: with a reference of 100, a mirrored picture needs more than 75
        // softened pixels.
        EXPECT_GT(softenedEdgePixels(out), reference * 3 / 4);
        EXPECT_EQ(maxDiffWhere(in, out, farFromDiagonal), 0) << "flat areas must stay as they are";
    }
}

TEST(PostChain, AnimatedParametersAndNewProfilesApplyOnTheNextRun) {
    PostRig rig(false, R"({ "type": "Vignette", "intensity": 0 })");
    ASSERT_EQ(rig.problem(), "");
    const Image in = picture(Picture::Grey);
    rig.setColor(in);
    EXPECT_EQ(maxDiff(in, rig.run()), 0);

    // The game animates parameters in place, frame by frame.
    fl::Vignette* vignette = rig.volume().instance()->get<fl::Vignette>();
    ASSERT_NE(vignette, nullptr);
    // Changes the live settings object without telling the chain or the volume, so the next run
    // has to read the parameters afresh.
    vignette->intensity.setOverride(0.6f);
    EXPECT_LT(grey(rig.run(), 0, 0), 64.0);
    vignette->intensity.setOverride(0.0f);
    EXPECT_EQ(maxDiff(in, rig.run()), 0);

    // A parameter without its override flag draws with the effect's default (no vignette).
    vignette->intensity.value = 0.6f;
    vignette->intensity.overrideState = false;
    EXPECT_EQ(maxDiff(in, rig.run()), 0);

    // A fresh profile object (as the profile animation makes at its start).
    auto fresh = std::make_shared<fl::PostProcessProfile>();
    fresh->addSettings<fl::ColorGrading>()->postExposure.setOverride(1.0f);
    // The test keeps its own shared pointer, so the steps below can still add and remove effects
    // on the profile that the volume now uses.
    rig.volume().setProfile(fresh);
    EXPECT_GT(grey(rig.run(), kSize / 2, kSize / 2), 150.0);
    // Effects added to the same profile object are found too.
    fresh->addSettings<fl::Vignette>()->intensity.setOverride(0.6f);
    const Image both = rig.run();
    // The centre shows the raised exposure and the corner the vignette, so one picture proves that
    // both effects are active.
    EXPECT_GT(grey(both, kSize / 2, kSize / 2), 150.0);
    EXPECT_LT(grey(both, 0, 0), 80.0);
    // And removed.
    fresh->removeSettings<fl::Vignette>();
    EXPECT_GT(grey(rig.run(), 0, 0), 150.0);

    // The camera's switch wins over the profile.
    rig.camera().postProcessing = false;
    EXPECT_EQ(maxDiff(in, rig.run()), 0);
    EXPECT_EQ(rig.world().errorCount(), 0);
}

TEST(PostChain, CamerasOfDifferentSizesShareOneChain) {
    PostRig rig(false, R"({ "type": "Vignette", "intensity": 0.5 })");
    ASSERT_EQ(rig.problem(), "");
    rig.camera().antialiasing = static_cast<int>(fl::Antialiasing::SubpixelMorphological);
    const Image big = picture(Picture::Diagonal);
    // 64 by 32 pixels, cut from rows 20 to 51 of the large picture, so that both width and height
    // change and so does their ratio.
    Image small(kSize / 2, kSize / 4);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) std::copy(big.at(x, y + 20), big.at(x, y + 20) + 4, small.at(x, y));
    rig.setColor(big);
    const Image first = rig.run();
    rig.setColor(small);
    bool border = false;
    const Image second = rig.run(&border);
    EXPECT_TRUE(border);
    // Makes sure that the sampled corner is white in the input: it comes from row 51 of column 0,
    // above the edge, which starts near row 30. The darkening checked next is then real.
    EXPECT_EQ(grey(small, 0, small.height - 1), 255.0);
    EXPECT_LT(grey(second, 0, small.height - 1), 128.0) << "the small camera's own corner is vignetted";
    rig.setColor(big);
    // An exact match with the first run shows that nothing sized for the small picture is still in
    // use.
    EXPECT_EQ(maxDiff(first, rig.run()), 0) << "the same input draws the same after a size change";
}

TEST(PostChain, DepthOfFieldWithoutDepthIsReportedOnceAndSkipped) {
    PostRig rig(true, R"({ "type": "DepthOfField", "focusDistance": 1, "aperture": 1.4, "focalLength": 100 },
                         { "type": "Vignette", "intensity": 0.5 })");
    ASSERT_EQ(rig.problem(), "");
    fl::LogCapture log(true);
    // From here on the chain receives depth texture 0, although the profile asks for depth of
    // field.
    rig.dropDepth();
    const Image in = picture(Picture::Stripes);
    rig.setColor(in);
    // The first run's picture is not needed. Two runs followed by an error count of exactly 1 show
    // that the message is not repeated every frame.
    rig.run();
    const Image out = rig.run();
    EXPECT_EQ(rig.world().errorCount(), 1);
    EXPECT_TRUE(log.contains("depth of field needs the camera's depth texture"));
    // The rest of the profile still draws; the sharp stripes stay sharp in the middle.
    EXPECT_LT(grey(out, 0, 0), grey(in, 0, 0) + 1.0);
    // Columns 56 to 71 on the middle row cover four whole stripes. The limits 10 and 240 allow for
    // small changes by the vignette but not for blended stripes.
    for (int x = kSize / 2 - 8; x < kSize / 2 + 8; ++x)
        EXPECT_TRUE(grey(out, x, kSize / 2) < 10.0 || grey(out, x, kSize / 2) > 240.0) << x;
}

// The game's own profiles draw without errors and change the picture.
TEST(PostChain, GameProfilesDraw) {
    for (const char* name : {"level", "calm", "flash"}) {
        SCOPED_TRACE(name);
        PostRig rig(false, std::string(kGamePrefix) + name);
        ASSERT_EQ(rig.problem(), "");
        // Level scenes switch depth of field on at start.
        if (auto* dof = rig.volume().instance()->get<fl::DepthOfField>()) dof->active = true;
        rig.camera().antialiasing = static_cast<int>(fl::Antialiasing::SubpixelMorphological);
        const Image in = picture(Picture::Dot);
        rig.setColor(in);
        // The dot lies across the boundary between 3.5 m and the far plane, so its columns have
        // both depths.
        rig.setDepth([](int x, int) { return x < kSize / 2 ? windowDepth(3.5) : 1.0; });
        EXPECT_GT(sumDiff(in, rig.run()), 0);
        EXPECT_EQ(rig.world().errorCount(), 0);
    }
}

} // namespace
