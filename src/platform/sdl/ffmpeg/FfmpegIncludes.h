#pragma once
// FFmpeg's C headers, for the desktop backend's files that decode or probe media. Their macros use C
// casts and narrowing conversions, which the project's warnings would reject.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#pragma GCC diagnostic pop
