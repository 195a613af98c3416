/*
 * Draws the flat layers of a frame as textured quads: video pictures, particles, labels in the
 * world and canvases. The draw methods share one UiBatch, and each fills it after begin() and
 * empties its own work into GL with draw(), so one must finish before another starts. init() has
 * to succeed first, because without a batch they return at once. Fonts and video textures are kept
 * between frames in Impl, while the quads are built anew on each call. drawCanvases belongs at the
 * end of the frame, since it tells the font atlases that their glyphs are no longer awaited.
 */
#include "platform/sdl/Overlay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/TextLabel.h"
#include "platform/UI.h"
#include "platform/Video.h"
#include "platform/World.h"
#include "platform/sdl/FontAtlas.h"
#include "platform/sdl/TextureCache.h"
#include "platform/sdl/UiBatch.h"

namespace fl {

namespace {

constexpr const char* kDefaultFont = "fonts/DejaVuSans.ttf";
// Pixels across the generated particle sprite.
constexpr int kParticleSprite = 32;

// Slider parts (display values): a dark track, an amber fill, a light handle.
constexpr uint8_t kTrack[4] = {41, 46, 54, 230};
constexpr uint8_t kFill[4] = {232, 167, 58, 255};
constexpr uint8_t kHandle[4] = {230, 232, 235, 255};

// A button's picture while pressed and while not interactable (multiplies its tint).
constexpr float kPressedTint = 0.78f;
constexpr float kDisabledTint = 0.78f, kDisabledAlpha = 0.5f;

// The GL texture that shows one player's frames. It has no destructor and copies share the texture
// name, so ownership is kept by hand: exactly one entry may hold a nonzero name, and whoever drops
// that entry deletes it.
struct VideoTexture {
    Ref<VideoPlayer> player;
    GLuint texture = 0;
    int width = 0, height = 0;
    // The serial of the frame last uploaded, compared only for being different.
    unsigned long long serial = 0;
    // Needed beside `serial`, whose starting 0 could equal the serial of a player's first frame.
    bool uploaded = false;
};

} // namespace

// State behind Overlay. The raw pointers are borrowed from init(), so what they point to must
// outlive this object.
struct Overlay::Impl {
    GlApi* gl = nullptr;
    TextureCache* textures = nullptr;
    std::unique_ptr<UiBatch> batch;
    GLuint particleTexture = 0;

    std::unique_ptr<FontAtlas> font;  // the built-in font; null when it cannot be read
    std::string fontError;            // why, reported at the first text that needs it
    bool fontErrorReported = false;
    // A null value marks a font that failed to load, so it is neither read nor reported again.
    std::map<std::string, std::unique_ptr<FontAtlas>, std::less<>> fonts;  // fonts named by components

    // Working lists, members so that their storage can be reused; their contents matter only
    // within the call that filled them.
    std::vector<UIItem> items;
    std::vector<FontAtlas::Quad> quads;
    std::vector<VideoTexture> videos;
    // Holds the previous list while refreshVideos runs and is empty otherwise, which is why the
    // destructor frees only `videos`.
    std::vector<VideoTexture> keptVideos;
    uint64_t videoRevision = 0;

    // Deletes GL objects, so the context must still be current. `gl` is null when init() never
    // ran, and then there is nothing to delete.
    ~Impl() {
        if (!gl) return;
        for (VideoTexture& v : videos)
            if (v.texture) gl->DeleteTextures(1, &v.texture);
        if (particleTexture) gl->DeleteTextures(1, &particleTexture);
    }

    FontAtlas* fontFor(World& world, const AssetPath& path, const std::string& user);
    void addText(FontAtlas& atlas, const std::string& text, const Rect& r, float em, TextAnchor anchor,
                 const uint8_t colour[4]);
    void addImage(World& world, const Image& image, const Rect& r, const GameObject& object, const UIEvents* events);
    void addSlider(const Slider& slider, const Rect& r);
    void refreshVideos(World& world);
    void makeParticleTexture();
};

Overlay::Overlay() : impl_(std::make_unique<Impl>()) {}
// Defaulted here and not in the header because unique_ptr can destroy Impl only where its type is
// complete.
Overlay::~Overlay() = default;

// Fails only when the batch cannot be set up. An unreadable built-in font is not an error here:
// the reason is stored, and fontFor reports it when some text first needs that font.
bool Overlay::init(GlApi& gl, World& world, TextureCache& textures, std::string& error) {
    Impl& m = *impl_;
    m.gl = &gl;
    m.textures = &textures;
    m.batch = std::make_unique<UiBatch>(gl);
    if (!m.batch->init(error)) {
        // Clearing the batch turns the draw methods into no-ops after a failed start.
        m.batch.reset();
        return false;
    }
    m.makeParticleTexture();

    auto font = std::make_unique<FontAtlas>(gl);
    std::string fontError;
    if (font->load(world.content().asset(kDefaultFont), fontError))
        m.font = std::move(font);
    else
        m.fontError = fontError + "; text is not drawn";
    return true;
}

void Overlay::Impl::makeParticleTexture() {
    // A soft round spot: full in the middle, falling smoothly to nothing at the rim.
    std::vector<unsigned char> pixels(static_cast<size_t>(kParticleSprite * kParticleSprite) * 4);
    for (int y = 0; y < kParticleSprite; ++y)
        for (int x = 0; x < kParticleSprite; ++x) {
            // Samples at pixel centres, so the spot is symmetric: column 0 gives -0.96875 and
            // column 31 gives 0.96875.
            const float dx = (static_cast<float>(x) + 0.5f) / kParticleSprite * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / kParticleSprite * 2.0f - 1.0f;
            // The corners lie further out than 1. Without the clamp the falloff below would rise
            // again there and leave faint corners.
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // At r = 0 this is 1, at r = 0.5 it is 0.25 * 2 = 0.5 (stored as 128), and at r = 1 it
            // is 0.
            const float a = (1.0f - r) * (1.0f - r) * (1.0f + 2.0f * r);  // smooth at both ends
            unsigned char* p = &pixels[static_cast<size_t>(y * kParticleSprite + x) * 4];
            // White even where fully transparent: the particle's own colour tints it, and linear
            // filtering brings in no dark fringe at the rim.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(std::lround(a * 255.0f));
        }
    gl->GenTextures(1, &particleTexture);
    gl->ActiveTexture(GL_TEXTURE0);
    gl->BindTexture(GL_TEXTURE_2D, particleTexture);
    // Unpack alignment is context-wide state that another upload may have changed. Four bytes a
    // pixel always meet an alignment of 4.
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kParticleSprite, kParticleSprite, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.data());
    // GL's default minifying filter expects mipmaps; with only level 0 supplied, the texture would
    // be incomplete without this.
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->BindTexture(GL_TEXTURE_2D, 0);
}

// Finds the atlas for a component's font, loading it on first use and keeping it by path. An empty
// path or a font that failed gives the built-in font, and the result is null when that is missing
// too, so callers must check. `user` names the object in the error report.
FontAtlas* Overlay::Impl::fontFor(World& world, const AssetPath& path, const std::string& user) {
    if (!path.empty()) {
        auto it = fonts.find(path.path);
        if (it == fonts.end()) {
            auto atlas = std::make_unique<FontAtlas>(*gl);
            std::string why;
            // Fonts named by components are few and small in use: a smaller atlas each.
            if (!atlas->load(world.content().asset(path.path), why, 512)) {
                world.reportError(user + ": " + why + "; the built-in font is used instead");
                atlas.reset();
            }
            // Stored even when null, so a broken font costs one read and one report, not one for
            // each text drawn.
            it = fonts.emplace(path.path, std::move(atlas)).first;
        }
        if (it->second) return it->second.get();
    }
    // The flag keeps a missing built-in font from being reported again on every frame.
    if (!font && !fontErrorReported) {
        world.reportError(fontError);
        fontErrorReported = true;
    }
    return font.get();
}

// ---------------------------------------------------------------- videos

void Overlay::Impl::refreshVideos(World& world) {
    // The walk over all objects runs only when the scene's revision has changed; otherwise the
    // list stands as it is.
    if (videoRevision == world.sceneRevision()) return;
    videoRevision = world.sceneRevision();
    // The old entries wait in keptVideos while the list is rebuilt, so that players still in the
    // scene can take their textures back.
    keptVideos.swap(videos);
    videos.clear();
    world.visit([&](GameObject& object) {
        for (size_t i = 0; i < object.componentCount(); ++i) {
            auto* player = dynamic_cast<VideoPlayer*>(object.component(i));
            if (!player || player->destroyed()) continue;
            VideoTexture entry;
            entry.player = player;
            // Keeps the texture of a player seen before.
            for (VideoTexture& old : keptVideos)
                if (old.player.get() == player) {
                    // Brings the size and serial along with the texture, so an unchanged frame is
                    // not uploaded again after a scene change.
                    entry = old;
                    // Hands the texture over: left nonzero, it would be deleted by the loop below
                    // while the new entry still uses it.
                    old.texture = 0;
                    break;
                }
            videos.push_back(entry);
        }
        return true;
    });
    // Whatever still has a name here belongs to a player that is no longer in the scene.
    for (VideoTexture& old : keptVideos)
        if (old.texture) gl->DeleteTextures(1, &old.texture);
    keptVideos.clear();
}

// Draws the players that belong to this camera and whose renderOverScene equals `overScene`, so a
// player shows either under or over the scene, never in both calls.
void Overlay::drawVideos(World& world, const Camera& camera, bool overScene, int width, int height) {
    Impl& m = *impl_;
    if (!m.batch || width <= 0 || height <= 0) return;
    VideoService* service = world.findService<VideoService>();
    if (!service) return;
    m.refreshVideos(world);
    GlApi& gl = *m.gl;
    UiBatch& batch = *m.batch;
    batch.begin();
    const uint8_t white[4] = {255, 255, 255, 255};
    for (VideoTexture& v : m.videos) {
        const VideoPlayer* player = v.player.get();
        if (!player || !player->isActiveAndEnabled() || player->renderOverScene != overScene) continue;
        if (player->camera() != &camera) continue;
        const VideoFrame* frame = service->currentFrame(*player);
        if (!frame || !frame->rgba || frame->width <= 0 || frame->height <= 0) continue;
        if (!v.texture) {
            gl.GenTextures(1, &v.texture);
            // A size of 0 matches no valid frame, so the new texture is sure to take the
            // TexImage2D branch, which gives it storage.
            v.width = v.height = 0;
        }
        // Uploads only on a change: a frame of the same serial and size drawn in three screen
        // frames is sent once.
        if (!v.uploaded || frame->serial != v.serial || frame->width != v.width || frame->height != v.height) {
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_2D, v.texture);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // A new size needs new storage; at the same size the pixels are replaced in place,
            // which spares a reallocation.
            if (frame->width != v.width || frame->height != v.height) {
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame->width, frame->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              frame->rgba);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                v.width = frame->width;
                v.height = frame->height;
            } else {
                gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->width, frame->height, GL_RGBA, GL_UNSIGNED_BYTE,
                                 frame->rgba);
            }
            v.serial = frame->serial;
            v.uploaded = true;
        }
        // The picture's first row is its top: v = 0 goes to the top of the screen.
        const VideoPlacement at = placeVideo(static_cast<VideoAspect>(player->aspectRatio), static_cast<float>(frame->width),
                                             static_cast<float>(frame->height), static_cast<float>(width),
                                             static_cast<float>(height));
        // Swapping uv.y and uv.w does the flip: a full picture with uv 0, 0, 1, 1 gets {0, 1} at
        // its lower left and {1, 0} at its upper right.
        batch.rect(v.texture, at.rect.x, at.rect.y, at.rect.z, at.rect.w, {at.uv.x, at.uv.w}, {at.uv.z, at.uv.y}, white);
    }
    // With nothing to show, the viewport is left as the caller set it.
    if (batch.empty()) return;
    gl.Viewport(0, 0, width, height);
    // The placement is in fractions of the viewport, so the projection spans 0 to 1 both ways and
    // not pixels.
    batch.draw(glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f), UiBatch::Blend::Alpha, false);
}

// ---------------------------------------------------------------- particles

void Overlay::drawParticles(World& world, const Camera& /*camera*/, const Mat4& view, const Mat4& projection) {
    Impl& m = *impl_;
    if (!m.batch) return;
    const RenderList* list = world.findService<RenderList>();
    if (!list) return;
    // The camera's right and up in world space: the rows of the view's rotation.
    const Vec3 right(view[0][0], view[1][0], view[2][0]);
    // glm indexes by column first, so a row is read across the columns. An unrotated view gives
    // right = (1, 0, 0) and up = (0, 1, 0).
    const Vec3 up(view[0][1], view[1][1], view[2][1]);
    UiBatch& batch = *m.batch;
    // Smoke and debris cover what is behind them first; fire and sparks add their light over that.
    for (const ParticleBlend blend : {ParticleBlend::Alpha, ParticleBlend::Additive}) {
        // One draw() takes one blend mode, so each mode fills and draws a batch of its own.
        batch.begin();
        for (const ParticleSystem* system : list->particleSystems()) {
            if (!system || !system->isActiveAndEnabled() || system->particles().empty()) continue;
            // Any blend value other than Alpha counts as additive, so a system is drawn in exactly
            // one of the two rounds.
            const bool alpha = system->blend == static_cast<int>(ParticleBlend::Alpha);
            if (alpha != (blend == ParticleBlend::Alpha)) continue;
            for (const Particle& p : system->particles()) {
                // sizeAt gives the full width: a size of 0.5 puts the edges 0.25 from the
                // particle's position along right and up, so the quad faces the camera.
                const float half = system->sizeAt(p) * 0.5f;
                const Vec3 r = right * half, u = up * half;
                uint8_t colour[4];
                encodeColour(system->colorAt(p), 1.0f, colour);
                batch.quad(m.particleTexture, p.position - r - u, p.position + r - u, p.position + r + u,
                           p.position - r + u, {0.0f, 0.0f}, {1.0f, 1.0f}, colour);
            }
        }
        if (!batch.empty())
            batch.draw(projection * view, blend == ParticleBlend::Alpha ? UiBatch::Blend::Alpha : UiBatch::Blend::Additive,
                       true);
    }
}

// ---------------------------------------------------------------- world labels

void Overlay::drawTextLabels(World& world, const Camera& camera, const Mat4& view, const Mat4& projection) {
    Impl& m = *impl_;
    if (!m.batch) return;
    const RenderList* list = world.findService<RenderList>();
    if (!list || list->textLabels().empty()) return;
    const Vec3 eye = camera.transform().position();
    const Vec3 forward = camera.transform().forward();
    // In pixels, taken from the camera's own rectangle, which may be smaller than the screen.
    const float viewHeight = camera.pixelRect(world.input().screenSize()).w;
    UiBatch& batch = *m.batch;
    batch.begin();
    for (const TextLabel* label : list->textLabels()) {
        if (!label || !label->isActiveAndEnabled() || label->text.empty()) continue;
        FontAtlas* atlas = m.fontFor(world, label->font, label->gameObject().name());
        if (!atlas) break;
        const Mat4 model = label->transform().localToWorld();
        const Vec3 origin(model[3]);
        const float em = label->lineHeight();
        if (em <= 0.0f) continue;
        // Rasterises near the size the label shows at on screen.
        const float worldEm = em * glm::length(Vec3(model[1]));
        // Depth along the view direction, held to at least the near plane so that a label beside
        // or behind the camera causes no division by zero or negative size.
        const float distance = std::max(glm::dot(origin - eye, forward), camera.nearClip);
        const float pixels = worldEm * projection[1][1] * 0.5f * viewHeight / distance;
        // The bucket affects only how finely glyphs are rasterised. The quads come back in the
        // label's units through `em`, so the label keeps its size in the world as the camera
        // moves.
        const int bucket = FontAtlas::bucketFor(pixels);
        const auto align = static_cast<FontAtlas::Align>(label->textAlignment());
        // Line height 0.5 with spacing 1.2 gives 0.6. Negative spacing counts as 0, and 0 falls
        // back to `em` in the call below, so lines do not pile up.
        const float advance = em * std::max(label->lineSpacing, 0.0f);
        const FontAtlas::Block block = atlas->layout(label->text, bucket, em, advance > 0.0f ? advance : em, align,
                                                     0.0f, m.quads);
        // The block of lines is centred on the origin vertically.
        const float baseline = -(block.ascent + block.descent) * 0.5f;
        uint8_t colour[4];
        encodeColour(label->color, 1.0f, colour);
        // The baseline shift is added before the model matrix, so centring follows the label's
        // rotation and scale. With ascent 0.8 and descent -0.2 the shift is -0.3, and the block
        // runs from -0.5 to 0.5.
        const auto at = [&](float x, float y) { return Vec3(model * Vec4(x, y + baseline, 0.0f, 1.0f)); };
        for (const FontAtlas::Quad& q : m.quads)
            batch.quad(atlas->texture(), at(q.x0, q.y0), at(q.x1, q.y0), at(q.x1, q.y1), at(q.x0, q.y1), {q.u0, q.v1},
                       {q.u1, q.v0}, colour);
    }
    batch.draw(projection * view, UiBatch::Blend::Alpha, true);
}

// ---------------------------------------------------------------- canvases

void Overlay::Impl::addText(FontAtlas& atlas, const std::string& text, const Rect& r, float em, TextAnchor anchor,
                            const uint8_t colour[4]) {
    // The anchor counts row by row from the upper left: 5 gives column 2 and row 1, right and
    // middle. The clamp keeps a stray value within the nine places.
    const int code = std::clamp(static_cast<int>(anchor), 0, 8);
    const int column = code % 3, row = code / 3;  // row 0 upper, 1 middle, 2 lower
    // Canvas text is already sized in pixels, so `em` picks the bucket with no distance involved.
    const int bucket = FontAtlas::bucketFor(em);
    const auto align = static_cast<FontAtlas::Align>(column);
    const FontAtlas::Block block = atlas.layout(text, bucket, em, 0.0f, align, r.width, quads);
    // The line that the aligned text hangs on: for a box from 100 to 300 it is 100, 200 or 300.
    float x = column == 0 ? r.x : column == 1 ? r.x + r.width * 0.5f : r.x + r.width;
    // y grows upwards and descent is negative. In a box from 0 to 100 with ascent 20 and descent
    // -5, the baseline is 80 for upper, 42.5 for middle (rounded to 43 below) and 5 for lower.
    float baseline = row == 0   ? r.y + r.height - block.ascent
                     : row == 1 ? r.y + r.height * 0.5f - (block.ascent + block.descent) * 0.5f
                                : r.y - block.descent;
    // Whole pixels keep glyphs drawn at their own size sharp.
    x = std::round(x);
    baseline = std::round(baseline);
    for (const FontAtlas::Quad& q : quads)
        batch->rect(atlas.texture(), x + q.x0, baseline + q.y0, x + q.x1, baseline + q.y1, {q.u0, q.v1}, {q.u1, q.v0},
                    colour);
}

void Overlay::Impl::addImage(World& world, const Image& image, const Rect& r, const GameObject& object,
                             const UIEvents* events) {
    // The white texture stands in when there is no sprite or it has no texture, so the image shows
    // as a plain rectangle in its tint.
    GLuint texture = textures->white();
    const AssetPath& sprite = image.activeSprite();
    if (!sprite.empty()) {
        const TextureCache::Entry& entry = textures->get(world, sprite.path, object.name());
        if (entry.texture) texture = entry.texture;
    }
    Color tint = image.color;
    float alpha = image.fadeAlpha();
    // The button is looked up on the image's own object. One that is disabled as a component
    // leaves the picture unchanged, and not being interactable takes precedence over being
    // pressed.
    if (const Button* button = object.getComponent<Button>(); button && button->enabled()) {
        if (!button->interactable) {
            tint = Color(Vec3(tint) * kDisabledTint, tint.a);
            alpha *= kDisabledAlpha;
        } else if (events && events->pressedObject() == &object) {
            tint = Color(Vec3(tint) * kPressedTint, tint.a);
        }
    }
    uint8_t colour[4];
    encodeColour(tint, alpha, colour);
    // Here v = 0 goes to the lower edge, the other way up from the video pictures.
    batch->rect(texture, r.x, r.y, r.x + r.width, r.y + r.height, {0.0f, 0.0f}, {1.0f, 1.0f}, colour);
}

void Overlay::Impl::addSlider(const Slider& slider, const Rect& r) {
    const GLuint white = textures->white();
    // Fades only the alpha of a slider that is not interactable: the track's 230 becomes 115 and
    // the fill's 255 becomes 128.
    const float dim = slider.interactable ? 1.0f : 0.5f;
    const auto faded = [&](const uint8_t (&c)[4], uint8_t (&out)[4]) {
        for (int i = 0; i < 3; ++i) out[i] = c[i];
        out[3] = static_cast<uint8_t>(std::lround(static_cast<float>(c[3]) * dim));
    };
    uint8_t track[4], fill[4], handle[4];
    faded(kTrack, track);
    faded(kFill, fill);
    faded(kHandle, handle);
    // A track across the middle third, filled up to the handle, which spans the full height.
    const float cy = r.y + r.height * 0.5f;
    // A slider 20 high gets a track 7.2 thick and a handle 12 wide. The minimums keep very small
    // ones visible, at 2 and 4 pixels.
    const float half = std::max(1.0f, r.height * 0.18f);
    const float handleX = slider.screenPointFor(slider.value()).x;
    const float handleHalf = std::max(2.0f, r.height * 0.3f);
    batch->rect(white, r.x, cy - half, r.x + r.width, cy + half, {0.0f, 0.0f}, {1.0f, 1.0f}, track);
    // At the lowest value the handle may sit at the track's start; the test then avoids an empty
    // or reversed rectangle.
    if (handleX > r.x) batch->rect(white, r.x, cy - half, handleX, cy + half, {0.0f, 0.0f}, {1.0f, 1.0f}, fill);
    batch->rect(white, handleX - handleHalf, r.y, handleX + handleHalf, r.y + r.height, {0.0f, 0.0f}, {1.0f, 1.0f},
                handle);
}

// Walks the items in the order collectUI gives them and each object's components in their own
// order, which is the order their quads enter the batch.
void Overlay::drawCanvases(World& world, int width, int height) {
    Impl& m = *impl_;
    if (!m.batch || width <= 0 || height <= 0) return;
    collectUI(world, m.items);
    UiBatch& batch = *m.batch;
    batch.begin();
    const UIEvents* events = world.findService<UIEvents>();
    for (const UIItem& item : m.items) {
        const GameObject& object = *item.object;
        const RectTransform* rt = object.getComponent<RectTransform>();
        const bool isCanvas = object.getComponent<Canvas>() != nullptr;
        // An object without a RectTransform is drawn only if it carries the Canvas itself, and
        // then fills the canvas's whole rectangle.
        if (!rt && !isCanvas) continue;
        const Rect r = rt ? rt->rect() : item.canvas->pixelRect();
        for (size_t i = 0; i < object.componentCount(); ++i) {
            const Component* c = object.component(i);
            if (!c || c->destroyed() || !c->enabled()) continue;
            if (const auto* image = dynamic_cast<const Image*>(c)) {
                m.addImage(world, *image, r, object, events);
            } else if (const auto* text = dynamic_cast<const Text*>(c)) {
                if (text->text().empty() || text->fontSize <= 0) continue;
                FontAtlas* atlas = m.fontFor(world, text->font, object.name());
                if (!atlas) continue;
                uint8_t colour[4];
                encodeColour(text->color, 1.0f, colour);
                // Font size is in canvas units: 24 on a canvas scaled by 1.5 is drawn at 36
                // pixels.
                const float em = static_cast<float>(text->fontSize) * (item.canvas ? item.canvas->scale() : 1.0f);
                m.addText(*atlas, text->text(), r, em, text->anchor(), colour);
            } else if (const auto* slider = dynamic_cast<const Slider*>(c)) {
                m.addSlider(*slider, r);
            }
        }
    }
    // Canvases go straight to the window, whatever framebuffer an earlier pass left bound.
    m.gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    m.gl->Viewport(0, 0, width, height);
    // One unit is one pixel, with the origin at the lower left. This draw must come before the
    // beginFrame calls: the queued quads point into the atlases, and an atlas that started over
    // first could lose their glyphs.
    batch.draw(glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f),
               UiBatch::Blend::Alpha, false);
    // The last pass of the frame: an atlas that filled up may now start over.
    if (m.font) m.font->beginFrame();
    for (auto& [path, atlas] : m.fonts)
        if (atlas) atlas->beginFrame();
}

} // namespace fl
