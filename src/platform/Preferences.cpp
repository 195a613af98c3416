#include "platform/Preferences.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace fl {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFormat = "fuselab-preferences";
constexpr int kVersion = 1;

// Floats are parsed straight to float (strtof), so the shortest text we write reads back to the very same
// bits, with no double rounding on the way.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

std::string errnoText(int err) { return std::generic_category().message(err); }

// The key as JSON text, or nothing if it is not valid UTF-8 (JSON cannot hold it).
std::optional<std::string> quoted(const std::string& key) {
    try {
        return Json(key).dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// ---- Reading -----------------------------------------------------------------------------------------

enum class ReadStatus { Ok, Missing, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::string text;
    int error = 0;
};

ReadResult readWhole(const fs::path& file) {
    // Not blocking: a pipe in the save's place must not hold the game at start until someone writes.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int err = errno;
        // ENOTDIR: a parent is a plain file, so the store cannot exist either.
        return {err == ENOENT || err == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed, {}, err};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {ReadStatus::Failed, {}, EINVAL};
    }
    ReadResult result;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            result = {ReadStatus::Failed, {}, errno};
            break;
        }
    }
    ::close(fd);
    return result;
}

// Where a member named `name` sits in the text, best effort: hand-edited files are found by line number.
std::optional<int> lineOfMember(std::string_view text, const std::string& name) {
    auto needle = quoted(name);
    if (!needle) return std::nullopt;
    for (auto pos = text.find(*needle); pos != std::string_view::npos; pos = text.find(*needle, pos + 1)) {
        auto after = text.find_first_not_of(" \t\r\n", pos + needle->size());
        if (after != std::string_view::npos && text[after] == ':')
            return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
    }
    return std::nullopt;
}

std::string at(std::string_view text, const std::string& member, const std::string& reason) {
    if (auto line = lineOfMember(text, member)) return fmt::format("line {}: {}", *line, reason);
    return reason;
}

// nlohmann's messages carry an exception tag we do not want in a player's log.
std::string parserReason(std::string_view what) {
    if (what.substr(0, 1) == "[") {
        auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    constexpr std::string_view kPrefix = "parse error at ";
    if (what.substr(0, kPrefix.size()) == kPrefix) what.remove_prefix(kPrefix.size());
    return printable(what);
}

std::optional<Preferences::Value> decodeInt(const Json& v) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(hi)) return static_cast<int>(u);
    } else if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= lo && i <= hi) return static_cast<int>(i);
    }
    return std::nullopt;
}

bool looksIntegral(const Json& v) {
    if (v.is_number_integer()) return true;
    // Integers too long for 64 bits arrive as floats.
    return v.is_number_float() && std::trunc(v.get<float>()) == v.get<float>();
}

std::optional<Preferences::Value> decodeFloat(const Json& v) {
    if (v.is_number_float()) return v.get<float>();
    if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
    // JSON has no non-finite numbers; we write them as these three words.
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (s == "inf") return std::numeric_limits<float>::infinity();
        if (s == "-inf") return -std::numeric_limits<float>::infinity();
    }
    return std::nullopt;
}

// Fills `out` from the file's text, or says what is wrong with it.
std::optional<std::string> decode(const std::string& text, std::map<std::string, Preferences::Value>& out) {
    if (text.empty()) return "the file is empty";
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::exception& e) {
        return parserReason(e.what());
    }
    if (!doc.is_object()) return fmt::format("expected a JSON object, found {}", doc.type_name());
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat)
        return at(text, "format", fmt::format("not a preferences file (\"format\" is not \"{}\")", kFormat));
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return at(text, "version", "expected an integer \"version\"");
    if (*version != kVersion) return at(text, "version", fmt::format("unsupported version {}", version->dump()));
    auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return at(text, "values", "expected an object for \"values\"");

    for (const auto& [key, entry] : values->items()) {
        const std::string name = quoted(key).value_or("?");
        if (!entry.is_object() || entry.size() != 1 || (!entry.contains("int") && !entry.contains("float")))
            return at(text, key, fmt::format("expected {{\"int\": ...}} or {{\"float\": ...}} for {}", name));
        if (auto i = entry.find("int"); i != entry.end()) {
            auto value = decodeInt(*i);
            if (!value)
                return at(text, key, looksIntegral(*i) ? fmt::format("integer out of range for {}", name)
                                                       : fmt::format("expected an integer for {}", name));
            out[key] = *value;
        } else {
            auto value = decodeFloat(entry.at("float"));
            if (!value) return at(text, key, fmt::format("expected a number for {}", name));
            out[key] = *value;
        }
    }
    return std::nullopt;
}

// ---- Writing -----------------------------------------------------------------------------------------

std::string floatText(float f) {
    if (std::isnan(f)) return "\"nan\"";
    if (std::isinf(f)) return f > 0 ? "\"inf\"" : "\"-inf\"";
    // Shortest text that reads back as the same float. A bare "1" or "-0" would come back as an integer
    // (and -0 would lose its sign), so whole numbers keep a ".0".
    std::string s = fmt::format("{}", f);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string encode(const std::map<std::string, Preferences::Value>& values) {
    std::string out = fmt::format("{{\n  \"format\": \"{}\",\n  \"version\": {},\n  \"values\": {{", kFormat, kVersion);
    bool first = true;
    for (const auto& [key, value] : values) {
        auto name = quoted(key);
        if (!name) continue; // reported when it was set
        out += first ? "\n    " : ",\n    ";
        first = false;
        if (const int* i = std::get_if<int>(&value))
            out += fmt::format("{}: {{\"int\": {}}}", *name, *i);
        else
            out += fmt::format("{}: {{\"float\": {}}}", *name, floatText(std::get<float>(value)));
    }
    out += first ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

fs::path folderOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// A rename is only durable once the folder's entry list has reached the disk too.
bool syncFolder(const fs::path& dir, int& err) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) err = errno;
    ::close(fd);
    return ok;
}

// One temporary per process, so two processes saving the same store never write into each other's file.
std::string tempPrefix(const fs::path& file) { return file.filename().string() + ".tmp-"; }
fs::path tempPath(const fs::path& file) {
    return file.parent_path() / (tempPrefix(file) + std::to_string(::getpid()));
}

// Writes the whole store beside the real file, makes it durable, then renames it over the real file: a
// crash at any point leaves either the old store or the new one, never a mix. Returns why it failed.
std::optional<std::string> writeAtomically(const fs::path& file, const std::string& text) {
    const fs::path temp = tempPath(file);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fmt::format("cannot create {}: {}", temp.string(), errnoText(errno));

    auto fail = [&](std::string_view step, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fmt::format("{} {}: {}", step, temp.string(), errnoText(err));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write", errno);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot flush", errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot close", errno);
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail("cannot rename", errno);
    int err = 0;
    if (!syncFolder(folderOf(file), err))
        return fmt::format("saved, but cannot flush the folder {}: {}", folderOf(file).string(), errnoText(err));
    return std::nullopt;
}

// Temporaries left by processes that died mid-save are never read; remove them so crashes leave no litter.
void removeStaleTemps(const fs::path& file) {
    const std::string prefix = tempPrefix(file);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(file), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        auto pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid()) continue;
        // A live owner may be saving right now.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

// Renames without ever replacing an existing file.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // Filesystems without RENAME_NOREPLACE: a hard link refuses an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

// Moves a bad store to <file>.corrupt-<local time>[-n], keeping every earlier one.
std::optional<fs::path> moveAside(const fs::path& file, int& err) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".corrupt-" + stamp;
    for (int n = 1; n <= 1000; ++n) {
        fs::path candidate = n == 1 ? base : fmt::format("{}-{}", base, n);
        if (renameNoReplace(file, candidate) == 0) {
            int ignored = 0;
            syncFolder(folderOf(file), ignored);
            return candidate;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    return std::nullopt;
}

} // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) { load(); }

int Preferences::getInt(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : 0;
}

float Preferences::getFloat(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
}

bool Preferences::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void Preferences::setInt(const std::string& key, int value) {
    values_[key] = value;
    if (!file_.empty() && !quoted(key))
        Log::line(fmt::format("Preferences: key \"{}\" is not valid UTF-8; it is kept for this session but not saved",
                              printable(key)));
    save();
}

void Preferences::setFloat(const std::string& key, float value) {
    values_[key] = value;
    if (!file_.empty() && !quoted(key))
        Log::line(fmt::format("Preferences: key \"{}\" is not valid UTF-8; it is kept for this session but not saved",
                              printable(key)));
    save();
}

void Preferences::deleteAll() {
    values_.clear();
    save();
}

void Preferences::load() {
    if (file_.empty()) return;
    removeStaleTemps(file_);
    ReadResult read = readWhole(file_);
    if (read.status == ReadStatus::Missing) return;

    std::string problem;
    if (read.status == ReadStatus::Failed) {
        problem = fmt::format("cannot be read ({})", errnoText(read.error));
    } else {
        std::map<std::string, Value> loaded;
        auto reason = decode(read.text, loaded);
        if (!reason) {
            values_ = std::move(loaded);
            return;
        }
        problem = fmt::format("is corrupt ({})", *reason);
    }

    // Keep the player's bad file where it can still be looked at, and start over beside it.
    int err = 0;
    if (auto aside = moveAside(file_, err)) {
        movedAside_ = *aside;
        Log::line(fmt::format("Preferences: {} {}; moved aside to {}, running on defaults", file_.string(), problem,
                              aside->string()));
    } else {
        // It cannot go out of the way, so it must not be written over either.
        writable_ = false;
        Log::line(fmt::format("Preferences: {} {} and cannot be moved aside ({}); running on defaults, changes will "
                              "not be saved",
                              file_.string(), problem, errnoText(err)));
    }
}

void Preferences::save() {
    if (file_.empty()) return;
    if (!writable_) {
        if (!warnedUnsaved_)
            Log::line(fmt::format("Preferences: not saving to {}; it could not be read and is left untouched",
                                  file_.string()));
        warnedUnsaved_ = true;
        return;
    }
    if (auto err = writeAtomically(file_, encode(values_)))
        Log::line(fmt::format("Preferences: could not save {} ({}); the change is kept for this session only",
                              file_.string(), *err));
}

} // namespace fl
