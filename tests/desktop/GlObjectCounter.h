/*
 * Replaces function pointers in a GlApi with wrappers that call the saved originals and keep the
 * names of live objects in one set per kind. install() copies the table before changing it, the
 * wrappers find the counter through active(), and uninstall() writes the saved pointers back.
 * counts() turns the set sizes into a Counts value that can be compared or merged with another.
 * The GlApi must outlive an installed counter, because the destructor writes to it.
 */
#pragma once
// Counts the GL objects a context's users hold: wraps the Gen/Create and Delete entry points of one
// GlApi, so every object made through it from then on is followed by name until it is deleted. Objects
// made before install() are not followed (deleting one changes no count). One counter at a time: the
// wrappers are plain function pointers, so they reach the counter through a global.

#include <cstddef>
#include <set>
#include <string>

#include "platform/sdl/GlApi.h"

namespace fltest {

class GlObjectCounter {
public:
    // Live objects of each kind.
    struct Counts {
        // counts() and max() fill these fields by position, and all have the same type, so a
        // changed order must be repeated there or figures swap places without a compile error.
        size_t textures = 0, buffers = 0, vertexArrays = 0, framebuffers = 0, renderbuffers = 0, samplers = 0,
               queries = 0, programs = 0, shaders = 0;
        bool operator==(const Counts&) const = default;
        // Every kind of `other` no higher than this one's.
        bool covers(const Counts& o) const {
            // A partial order: 3 textures and 2 buffers cover 2 and 2, but not 1 and 3, and that
            // pair does not cover the first either.
            return o.textures <= textures && o.buffers <= buffers && o.vertexArrays <= vertexArrays &&
                   o.framebuffers <= framebuffers && o.renderbuffers <= renderbuffers && o.samplers <= samplers &&
                   o.queries <= queries && o.programs <= programs && o.shaders <= shaders;
        }
        // The larger of each kind.
        Counts max(const Counts& o) const {
            // Merging 3 textures and 2 buffers with 1 and 5 gives 3 and 5, a result that covers
            // both inputs.
            auto m = [](size_t a, size_t b) { return a > b ? a : b; };
            return {m(textures, o.textures), m(buffers, o.buffers), m(vertexArrays, o.vertexArrays),
                    m(framebuffers, o.framebuffers), m(renderbuffers, o.renderbuffers), m(samplers, o.samplers),
                    m(queries, o.queries), m(programs, o.programs), m(shaders, o.shaders)};
        }
        std::string text() const {
            return "textures " + std::to_string(textures) + ", buffers " + std::to_string(buffers) + ", vertex arrays " +
                   std::to_string(vertexArrays) + ", framebuffers " + std::to_string(framebuffers) + ", renderbuffers " +
                   std::to_string(renderbuffers) + ", samplers " + std::to_string(samplers) + ", queries " +
                   std::to_string(queries) + ", programs " + std::to_string(programs) + ", shaders " +
                   std::to_string(shaders);
        }
    };

    GlObjectCounter() = default;
    ~GlObjectCounter() { uninstall(); }
    // A copy would hold the same gl_ and restore the table a second time, while active() still
    // pointed at the original.
    GlObjectCounter(const GlObjectCounter&) = delete;
    GlObjectCounter& operator=(const GlObjectCounter&) = delete;

    // Routes `gl`'s object entry points through the counter until uninstall() or destruction.
    void install(fl::GlApi& gl) {
        // Must come before the copy into real_. If this counter were already installed on `gl`,
        // real_ would otherwise receive the wrappers, and each would call itself without end.
        uninstall();
        active() = this;
        gl_ = &gl;
        real_ = gl;
// Defines one Gen/Delete pair. The Gen wrapper calls GL first, since that call fills in `ids`, and
// skips names that are 0. The Delete wrapper erases each name before passing the call on; erasing
// 0 or a name the set does not hold changes nothing.
#define FL_COUNT_NAMED(GEN, DEL, SET)                                                        \
    gl.GEN = [](GLsizei n, GLuint* ids) {                                                     \
        active()->real_.GEN(n, ids);                                                          \
        for (GLsizei i = 0; i < n; ++i)                                                       \
            if (ids[i]) active()->SET.insert(ids[i]);                                         \
    };                                                                                        \
    gl.DEL = [](GLsizei n, const GLuint* ids) {                                               \
        for (GLsizei i = 0; i < n; ++i) active()->SET.erase(ids[i]);                          \
        active()->real_.DEL(n, ids);                                                          \
    };
        // For example, if GenTextures hands out 5, 6 and 7, the texture count is 3; deleting 6 and
        // 0 leaves 2.
        FL_COUNT_NAMED(GenTextures, DeleteTextures, textures_)
        FL_COUNT_NAMED(GenBuffers, DeleteBuffers, buffers_)
        FL_COUNT_NAMED(GenVertexArrays, DeleteVertexArrays, vertexArrays_)
        FL_COUNT_NAMED(GenFramebuffers, DeleteFramebuffers, framebuffers_)
        FL_COUNT_NAMED(GenRenderbuffers, DeleteRenderbuffers, renderbuffers_)
        FL_COUNT_NAMED(GenSamplers, DeleteSamplers, samplers_)
        FL_COUNT_NAMED(GenQueries, DeleteQueries, queries_)
#undef FL_COUNT_NAMED
        gl.CreateProgram = []() {
            const GLuint id = active()->real_.CreateProgram();
            // GL returns 0 when creation fails, and then there is no object to count.
            if (id) active()->programs_.insert(id);
            return id;
        };
        gl.DeleteProgram = [](GLuint id) {
            active()->programs_.erase(id);
            active()->real_.DeleteProgram(id);
        };
        gl.CreateShader = [](GLenum type) {
            const GLuint id = active()->real_.CreateShader(type);
            if (id) active()->shaders_.insert(id);
            return id;
        };
        gl.DeleteShader = [](GLuint id) {
            // Counted as gone at the request, although GL keeps a shader that is still attached to
            // a program until it is detached.
            active()->shaders_.erase(id);
            active()->real_.DeleteShader(id);
        };
    }

    // Puts the real entry points back.
    void uninstall() {
        // gl_ is null when nothing is installed, so calling this twice, or destroying the counter
        // after it, does nothing.
        if (!gl_) return;
        // Only the wrapped entries are restored, one by one. A kind added to install() needs its
        // pair here too, or its wrapper would stay in the table after active() has become null.
        gl_->GenTextures = real_.GenTextures, gl_->DeleteTextures = real_.DeleteTextures;
        gl_->GenBuffers = real_.GenBuffers, gl_->DeleteBuffers = real_.DeleteBuffers;
        gl_->GenVertexArrays = real_.GenVertexArrays, gl_->DeleteVertexArrays = real_.DeleteVertexArrays;
        gl_->GenFramebuffers = real_.GenFramebuffers, gl_->DeleteFramebuffers = real_.DeleteFramebuffers;
        gl_->GenRenderbuffers = real_.GenRenderbuffers, gl_->DeleteRenderbuffers = real_.DeleteRenderbuffers;
        gl_->GenSamplers = real_.GenSamplers, gl_->DeleteSamplers = real_.DeleteSamplers;
        gl_->GenQueries = real_.GenQueries, gl_->DeleteQueries = real_.DeleteQueries;
        gl_->CreateProgram = real_.CreateProgram, gl_->DeleteProgram = real_.DeleteProgram;
        gl_->CreateShader = real_.CreateShader, gl_->DeleteShader = real_.DeleteShader;
        gl_ = nullptr;
        // Another counter that has become active in the meantime keeps its place.
        if (active() == this) active() = nullptr;
    }

    Counts counts() const {
        return {textures_.size(), buffers_.size(),  vertexArrays_.size(), framebuffers_.size(), renderbuffers_.size(),
                samplers_.size(), queries_.size(), programs_.size(),     shaders_.size()};
    }

private:
    // Returns a reference so that install() and uninstall() can assign through it. The static
    // inside an inline member function is one object for the whole program, even though this
    // header may be included in several places.
    static GlObjectCounter*& active() {
        static GlObjectCounter* counter = nullptr;
        return counter;
    }

    // Not owned; null while not installed.
    fl::GlApi* gl_ = nullptr;
    fl::GlApi real_;
    // One set per kind, because GL numbers the kinds separately: texture 1 and buffer 1 can both
    // be alive.
    std::set<GLuint> textures_, buffers_, vertexArrays_, framebuffers_, renderbuffers_, samplers_, queries_, programs_,
        shaders_;
};

} // namespace fltest
