#pragma once
// Image files as the engine reads them: PNG bytes decoded into 8-bit RGBA. The one decoder behind
// every texture: material and sprite files (the desktop texture cache) and the images a glTF model holds.
// No GL here, so the headless build and the fuzz programs run the same code as the game.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Material.h"

namespace fl {

// The largest width or height an image may have, in pixels: every GLES 3 device takes a texture this
// size, and at 64 MiB of RGBA it is far past anything the game ships. Larger files are refused before
// their pixels are decoded, so a few bytes claiming a huge image cost nothing.
inline constexpr int kMaxImageSide = 4096;

// Decodes `size` bytes of a PNG file into RGBA8, rows from the top (16-bit channels keep their high byte;
// grey, palette and RGB images get opaque alpha). nullptr with `why` set ("is not a PNG file", "is a JPEG
// file; the game reads PNG images only", "is larger than 4096 pixels on a side", the decoder's reason)
// when it cannot be.
std::shared_ptr<TextureImage> decodeImage(const unsigned char* bytes, size_t size, std::string& why);

// Turns the rows upside down, for GL, which samples textures from the bottom row.
void flipRows(TextureImage& image);

} // namespace fl
