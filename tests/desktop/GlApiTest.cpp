/*
 * Checks fl::GlApi by building shaders through it: one program is drawn into a hidden window and
 * read back on both context kinds, and one with a faulty stage must fail with a message that says
 * where.
 */
#include "GlTestContext.h"

#include <vector>

namespace {

// Both context kinds load every entry point and run one shader source with their own prefix.
TEST(GlApi, OneShaderSourceBuildsOnGlAndGles) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "GLES 3.0" : "GL 3.3 core");
        fltest::GlTestContext context(gles, 64, 64);
        ASSERT_EQ(context.error(), "");
        fl::GlApi& gl = context.gl();
        std::string error;
        // The corners reach to 3, so one triangle covers the whole clip square, and gl_VertexID
        // picks them without a vertex buffer.
        const GLuint program = gl.buildProgram("fill", R"(
            const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
            void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); })",
            R"(out vec4 colour; uniform vec4 tint; void main() { colour = tint; })", error);
        ASSERT_NE(program, 0u) << error;
        // A core profile refuses to draw without a bound vertex array, even when no attributes are
        // used.
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.Viewport(0, 0, 64, 64);
        gl.UseProgram(program);
        gl.Uniform4f(gl.GetUniformLocation(program, "tint"), 1.0f, 0.5f, 0.0f, 1.0f);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<unsigned char> pixel(4);
        gl.ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(pixel[0], 255);
        // 0.5 * 255 is 127.5, which may round either way.
        EXPECT_NEAR(pixel[1], 128, 1);
        EXPECT_EQ(pixel[2], 0);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(program);
    }
}

TEST(GlApi, BrokenShaderNamesItsStage) {
    fltest::GlTestContext context(false, 16, 16);
    ASSERT_EQ(context.error(), "");
    std::string error;
    // The vertex stage is valid, so the error has to point at the fragment stage.
    EXPECT_EQ(context.gl().buildProgram("broken", "void main() { gl_Position = vec4(0.0); }", "void main() { nonsense; }", error), 0u);
    EXPECT_NE(error.find("shader broken: fragment stage does not compile"), std::string::npos) << error;
}

} // namespace
