#pragma once
// The test process's own resident memory, for tests that watch it grow or shrink.

#include <cstdio>

#include <unistd.h>

namespace fltest {

// Resident set size in bytes, from the second field of /proc/self/statm; 0 where it cannot be read.
inline long long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<long long>(resident) * ::sysconf(_SC_PAGESIZE);
}

} // namespace fltest
