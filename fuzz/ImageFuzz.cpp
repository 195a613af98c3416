// Image files as the texture cache and a model's materials read them: any bytes either decode into RGBA
// of the size they claim, within the engine's limit, or come back with the reason they do not.

#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const auto image = fl::decodeImage(data, size, why);
    if (!image) {
        // A refused file always says why.
        if (why.empty()) std::abort();
        return 0;
    }
    if (image->width <= 0 || image->height <= 0 || image->width > fl::kMaxImageSide || image->height > fl::kMaxImageSide)
        std::abort();
    if (image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4) std::abort();
    // The texture cache turns every file upside down for GL; turned twice it is the image as decoded.
    const std::vector<unsigned char> decoded = image->rgba;
    fl::flipRows(*image);
    fl::flipRows(*image);
    if (image->rgba != decoded) std::abort();
    return 0;
}
