/*
 * Makes and fits a depth-only render target that holds the scene as the light sees it. ensure must
 * succeed before begin, and fit must run before casters are drawn with viewProjection or the
 * texture is read with textureMatrix. size_ keeps the last size asked for and ready_ whether that
 * size worked, which tells a finished map, a failed one and a dropped one apart.
 */
#include "platform/sdl/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace fl {

ShadowMap::~ShadowMap() { release(); }

void ShadowMap::release() {
    if (framebuffer_) gl_.DeleteFramebuffers(1, &framebuffer_);
    if (texture_) gl_.DeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
    ready_ = false;
}

void ShadowMap::drop() {
    release();
    size_ = 0;
}

bool ShadowMap::ensure(int size, std::string& error) {
    // A size that failed stays in size_ too, so asking for it again returns false at once, with no
    // new attempt and nothing written to error.
    if (size == size_) return ready_;
    release();
    size_ = size;
    gl_.GenTextures(1, &texture_);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, texture_);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl_.BindTexture(GL_TEXTURE_2D, 0);
    gl_.GenFramebuffers(1, &framebuffer_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    const GLenum none = GL_NONE;
    gl_.DrawBuffers(1, &none);
    gl_.ReadBuffer(GL_NONE);
    const GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "shadow map framebuffer " + std::to_string(size) + "x" + std::to_string(size) +
                " is incomplete (status " + std::to_string(status) + ")";
        release();
        size_ = size;
        return false;
    }
    ready_ = true;
    return true;
}

void ShadowMap::fit(const Vec3& direction, const Vec3& receiversMin, const Vec3& receiversMax, const Vec3& castersMin,
                    const Vec3& castersMax) {
    const Vec3 center = (receiversMin + receiversMax) * 0.5f;
    // lookAt needs an up vector that is not parallel to the direction; for a light straight down,
    // (0, -1, 0), z takes over from y.
    const Vec3 up = std::abs(direction.y) > 0.95f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(0.0f, 1.0f, 0.0f);
    // The eye sits one unit before the centre, so corners may lie behind it; an orthographic
    // projection accepts negative depths. Straight down on a receiver box from y = -5 to 5, depths
    // run from -4 to 6.
    const Mat4 view = glm::lookAt(center - direction, center, up);
    Vec3 lo(1e30f), hi(-1e30f);
    float nearest = 1e30f, farthest = -1e30f;
    for (int i = 0; i < 8; ++i) {
        const Vec3 r((i & 1) ? receiversMax.x : receiversMin.x, (i & 2) ? receiversMax.y : receiversMin.y,
                     (i & 4) ? receiversMax.z : receiversMin.z);
        const Vec3 c((i & 1) ? castersMax.x : castersMin.x, (i & 2) ? castersMax.y : castersMin.y,
                     (i & 4) ? castersMax.z : castersMin.z);
        const Vec3 lr = Vec3(view * Vec4(r, 1.0f));
        const Vec3 lc = Vec3(view * Vec4(c, 1.0f));
        // Only receivers set the width and height: casters beyond them would widen the map and
        // cost resolution, so they count in depth alone.
        lo = glm::min(lo, lr);
        hi = glm::max(hi, lr);
        // The view looks down -z: depth is -z.
        nearest = std::min({nearest, -lr.z, -lc.z});
        farthest = std::max({farthest, -lr.z, -lc.z});
    }
    // A small margin keeps the PCF taps of the outermost texels inside the map.
    const float margin = std::max(hi.x - lo.x, hi.y - lo.y) * 0.02f + 1e-3f;
    const float depthMargin = (farthest - nearest) * 0.01f + 1e-3f;
    const Mat4 projection = glm::ortho(lo.x - margin, hi.x + margin, lo.y - margin, hi.y + margin,
                                       nearest - depthMargin, farthest + depthMargin);
    viewProjection_ = projection * view;
    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    textureMatrix_ = bias * viewProjection_;
}

// Leaves its framebuffer, viewport, colour mask and polygon offset in force, so the caller must
// set its own before drawing anything else.
void ShadowMap::begin() {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.Viewport(0, 0, size_, size_);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Disable(GL_BLEND);
    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LESS);
    // Clearing obeys the depth mask and the scissor test, so both are set before the clear below.
    gl_.DepthMask(GL_TRUE);
    gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Both faces: open meshes (planes, lids) must cast too.
    gl_.Disable(GL_CULL_FACE);
    gl_.Enable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths slightly away from the light, so that a lit surface does not shadow
    // itself.
    gl_.PolygonOffset(2.0f, 4.0f);
    gl_.Clear(GL_DEPTH_BUFFER_BIT);
}

} // namespace fl
