#pragma once
// The engine's log: plain text lines, no levels. Lines go to standard output, to the log file in the data
// directory (once one is opened) and to any capture a test has installed.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace fl {

// A number in the platform's default decimal form: the shortest text that reads back as the same value
// (0.5 -> "0.5", 1.0f -> "1", 7 -> "7").
std::string toText(float value);
std::string toText(double value);
std::string toText(int value);
std::string toText(long long value);
std::string toText(bool value);
inline std::string toText(std::string_view value) { return std::string(value); }
// The text with every byte outside printable ASCII written as \xNN: log lines stay plain text whatever
// bytes a broken file hands us.
std::string printable(std::string_view text);

class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    // Writes one line (a trailing line break is added; embedded ones are kept).
    static void line(std::string_view text);
    // Label followed directly by the value, as the game's log lines are written ("Setting volume:0.5").
    template <typename T>
    static void value(std::string_view label, const T& v) { line(std::string(label) + toText(v)); }

    // Opens (appends to) a log file; an empty path closes it.
    static bool openFile(const std::filesystem::path& path);
    static void setStdout(bool enabled);
    // Every line also goes to the sink until the returned id is removed.
    static int addSink(Sink sink);
    static void removeSink(int id);
};

// Collects the lines logged while it lives; tests and the runner read them back.
class LogCapture {
public:
    explicit LogCapture(bool quiet = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view text) const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    int sink_ = -1;
    bool wasStdout_ = true;
    bool quiet_ = false;
};

} // namespace fl
