/*
 * Sends each line to standard output, then to the log file if one is open, then to the sinks. All
 * of them hang off a single LogState shared by the whole process, and nothing locks it, so calls
 * must not overlap between threads. LogCapture is a sink that lives as long as its object.
 */
#include "platform/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

namespace fl {

std::string toText(float value) { return fmt::format("{}", value); }
std::string toText(double value) { return fmt::format("{}", value); }
std::string toText(int value) { return std::to_string(value); }
std::string toText(long long value) { return std::to_string(value); }
std::string toText(bool value) { return value ? "True" : "False"; }

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, a byte like 0xE9 is negative; the cast makes it come out as \xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) out += fmt::format("\\x{:02x}", byte);
        else out += c;
    }
    return out;
}

namespace {
struct LogState {
    bool toStdout = true;
    std::ofstream file;
    std::filesystem::path filePath;
    std::map<int, Log::Sink> sinks;
    int nextSink = 1;
};
// Built on first use, so code that logs during static initialization finds it ready.
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

void Log::line(std::string_view text) {
    auto& s = state();
    if (s.toStdout) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (s.file.is_open()) {
        // Cleared so that an error left by some earlier call is not blamed for a failed write.
        errno = 0;
        s.file << text << '\n';
        s.file.flush();
        if (!s.file) {
            // A full disk or a vanished folder: say so once where a player or tester looks, rather
            // than leave an empty file behind without a word.
            const int err = errno;
            std::fprintf(stderr, "fuselab: cannot write the log file %s (%s); the log goes on on the console only\n",
                         s.filePath.string().c_str(), err ? std::strerror(err) : "write failed");
            std::fflush(stderr);
            // Closing makes is_open false, which keeps the message above from repeating on later
            // lines.
            s.file.close();
        }
    }
    // A sink may remove itself while being called; walk a copy of the keys.
    std::vector<int> ids;
    ids.reserve(s.sinks.size());
    for (auto& [id, sink] : s.sinks) ids.push_back(id);
    // Sinks run in the order they were added; one added during this loop gets its first line next
    // time.
    for (int id : ids) {
        auto it = s.sinks.find(id);
        if (it != s.sinks.end()) it->second(text);
    }
}

bool Log::openFile(const std::filesystem::path& path) {
    auto& s = state();
    // The old file is closed before the new one is tried, so a failed open leaves no log file in
    // use.
    if (s.file.is_open()) s.file.close();
    if (path.empty()) return true;
    s.filePath = path;
    s.file.clear();
    s.file.open(path, std::ios::app);
    return s.file.is_open();
}

void Log::setStdout(bool enabled) { state().toStdout = enabled; }

int Log::addSink(Sink sink) {
    auto& s = state();
    int id = s.nextSink++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::removeSink(int id) { state().sinks.erase(id); }

LogCapture::LogCapture(bool quiet) : quiet_(quiet) {
    wasStdout_ = state().toStdout;
    if (quiet_) Log::setStdout(false);
    // The sink holds `this`, so the destructor has to remove it. Nested quiet captures must end in
    // reverse order, as each restores the setting it found.
    sink_ = Log::addSink([this](std::string_view l) { lines_.emplace_back(l); });
}

LogCapture::~LogCapture() {
    Log::removeSink(sink_);
    if (quiet_) Log::setStdout(wasStdout_);
}

bool LogCapture::contains(std::string_view text) const {
    for (auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

} // namespace fl
