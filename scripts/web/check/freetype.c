/* FreeType on the web: the game's font opens, and a glyph renders to a bitmap with ink in it. */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdio.h>

/* Opens the font, renders one letter and sums its coverage bytes to prove that the outline became
   pixels. Each step needs the one before it: library, face, pixel size, then glyph. */
int main(void) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        printf("FAIL FT_Init_FreeType\n");
        return 1;
    }
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    printf("FreeType %d.%d.%d\n", major, minor, patch);
    FT_Face face;
    FT_Error error = FT_New_Face(library, "/font.ttf", 0, &face);
    if (error != 0) {
        printf("FAIL FT_New_Face: error %d\n", error);
        return 1;
    }
    printf("face %s %s, %ld glyphs\n", face->family_name, face->style_name, face->num_glyphs);
    /* A width of 0 means the same as the height, so this asks for 32 by 32. */
    FT_Set_Pixel_Sizes(face, 0, 32);
    error = FT_Load_Char(face, 'A', FT_LOAD_RENDER);
    if (error != 0) {
        printf("FAIL FT_Load_Char: error %d\n", error);
        return 1;
    }
    const FT_Bitmap* b = &face->glyph->bitmap;
    long ink = 0;
    /* Rows are `pitch` bytes apart, which can exceed the width. Each byte is a coverage from 0 to
       255, so a fully covered bitmap comes out as 100%. */
    for (unsigned y = 0; y < b->rows; ++y)
        for (unsigned x = 0; x < b->width; ++x) ink += b->buffer[y * (unsigned)b->pitch + x];
    printf("'A' at 32 px: %ux%u bitmap, mean coverage %.1f%%\n", b->width, b->rows,
           100.0 * (double)ink / 255.0 / (double)(b->width * b->rows));
    if (b->width == 0 || b->rows == 0 || ink == 0) {
        printf("FAIL the glyph has no ink\n");
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    printf("OK\n");
    return 0;
}
