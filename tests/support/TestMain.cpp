#include <gtest/gtest.h>

#include "platform/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests capture the log lines they expect; the rest would only be noise.
    fl::Log::setStdout(false);
    return RUN_ALL_TESTS();
}
