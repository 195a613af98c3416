// The log file on a disk that refuses writes: the console hears about it once, and the lines still reach
// everyone else who listens.

#include <string>

#include <gtest/gtest.h>

#include "platform/Log.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(LogTest, AFullDiskIsSaidOnceOnTheConsoleAndTheLinesGoOn) {
    fl::LogCapture capture{true};
    // Every write to /dev/full fails with "No space left on device".
    ASSERT_TRUE(fl::Log::openFile("/dev/full"));
    testing::internal::CaptureStderr();
    fl::Log::line("first line");
    fl::Log::line("second line");
    const std::string console = testing::internal::GetCapturedStderr();
    fl::Log::openFile("");
    EXPECT_EQ(count(console, "cannot write the log file /dev/full (No space left on device)"), 1u) << console;
    EXPECT_TRUE(capture.contains("first line"));
    EXPECT_TRUE(capture.contains("second line"));
}

} // namespace
