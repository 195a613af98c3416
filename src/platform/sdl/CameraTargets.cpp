/*
 * Keeps one OpenGL framebuffer with a colour and a depth texture per slot, for drawing off screen.
 * resize sets the slot count first, then ensure hands back a slot's cached target or rebuilds it
 * at the new size. init must come before ensure, and the context must still be usable in the
 * destructor, which deletes through the same gl_.
 */
#include "platform/sdl/CameraTargets.h"

#include <string>

#include "platform/World.h"

namespace fl {

// Slots never built hold zero names, so release makes no GL call for them and gl_ may still be
// null.
CameraTargets::~CameraTargets() {
    for (CameraTarget& t : targets_) release(t);
}

void CameraTargets::init(GlApi& gl) { gl_ = &gl; }

void CameraTargets::release(CameraTarget& t) {
    if (t.framebuffer) gl_->DeleteFramebuffers(1, &t.framebuffer);
    if (t.color) gl_->DeleteTextures(1, &t.color);
    if (t.depth) gl_->DeleteTextures(1, &t.depth);
    // Clears the size as well, so the next ensure builds again instead of returning deleted names.
    t = CameraTarget{};
}

void CameraTargets::resize(size_t count) {
    // The vector never shrinks: going from 3 slots to 1 releases slots 1 and 2 but keeps their
    // entries. Growing may move the entries, so pointers from ensure do not outlast it.
    if (targets_.size() < count) targets_.resize(count);
    for (size_t i = count; i < targets_.size(); ++i)
        if (targets_[i].framebuffer) release(targets_[i]);
}

const CameraTarget* CameraTargets::ensure(World& world, size_t slot, int width, int height) {
    CameraTarget& t = targets_[slot];
    // A failed size is remembered too, so it is not rebuilt and reported again every frame.
    if (t.width == width && t.height == height) return t.failed ? nullptr : &t;
    release(t);
    t.width = width;
    t.height = height;
    gl_->GenTextures(1, &t.color);
    gl_->ActiveTexture(GL_TEXTURE0);
    gl_->BindTexture(GL_TEXTURE_2D, t.color);
    gl_->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete for sampling.
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_->GenTextures(1, &t.depth);
    gl_->BindTexture(GL_TEXTURE_2D, t.depth);
    gl_->TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_->BindTexture(GL_TEXTURE_2D, 0);
    gl_->GenFramebuffers(1, &t.framebuffer);
    gl_->BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl_->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    gl_->FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth, 0);
    const GLenum status = gl_->CheckFramebufferStatus(GL_FRAMEBUFFER);
    // Leaves framebuffer 0 bound, not the one bound on entry, so callers bind their target after
    // this call.
    gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        world.reportError("camera target " + std::to_string(width) + "x" + std::to_string(height) +
                          " framebuffer is incomplete (status " + std::to_string(status) + "); the camera is not drawn");
        t.failed = true;
        return nullptr;
    }
    t.failed = false;
    return &t;
}

} // namespace fl
