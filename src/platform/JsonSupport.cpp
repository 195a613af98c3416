/*
 * Reads JSON text and values for the engine's loaders and reports bad input through a bool and a
 * message. parseAt turns the library's exceptions into a position and a reason; parseObjectAt
 * builds on it, demands an object at the top and fills the FileError. Both are templates so that
 * plain and ordered JSON share one body.
 */
#include "platform/JsonSupport.h"
#include "platform/Log.h"
#include "platform/SceneFile.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace fl::jsonsupport {

using json = nlohmann::json;

namespace {

// Takes the bare type tag, which plain and ordered JSON have in common, so parseObjectAt can use
// it for either.
const char* kindName(json::value_t type) {
    switch (type) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number";
    default: return "something else";
    }
}

} // namespace

const char* kindOf(const json& j) { return kindName(j.type()); }

const char* kindOfAnyNumber(const json& j) { return j.is_number() ? "a number" : kindOf(j); }

bool fitsInt(const json& j) {
    if (!j.is_number_integer()) return false;
    // Unsigned values are compared as unsigned: 18446744073709551615 read as a long long would
    // turn into -1 and pass the range check.
    if (j.is_number_unsigned()) return j.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<int>::max());
    const auto v = j.get<long long>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

bool readFloat(const json& j, float& out) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    // The range is checked before the cast, since a double such as 1e39 has no finite float to
    // become. `out` keeps its old value on failure.
    if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(d);
    return true;
}

// The size check comes first and bounds the writes, so `out` needs room for `maxN` floats. A
// shorter list leaves the remaining entries untouched; a bad element stops the loop with the
// earlier ones already written.
bool readFloats(const json& j, size_t minN, size_t maxN, float* out) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN) return false;
    for (size_t i = 0; i < j.size(); ++i)
        if (!readFloat(j[i], out[i])) return false;
    return true;
}

namespace {

// `byte` counts from 1, so the loop passes over the `byte` - 1 bytes before the error. For "{", a
// line break, a space and "x", byte 4 gives "2:2". Both 0 and 1 give "1:1", and columns count
// bytes, not characters.
std::string lineAndColumn(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        col = text[i] == '\n' ? 1 : col + 1;
        if (text[i] == '\n') ++line;
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

// The parse_error handler must stay ahead of the one for its base class, or syntax errors would
// lose their byte offset.
template <class Json>
bool parseAt(const std::string& text, Json& out, std::string& position, std::string& what) {
    try {
        out = Json::parse(text);
        return true;
    } catch (const nlohmann::json::parse_error& e) {
        position = lineAndColumn(text, e.byte);
        what = e.what();
        // nlohmann's text repeats the position; keep the part after "parse error". It quotes the bytes
        // it read, which in a broken or binary file may be anything.
        if (auto p = what.find(": "); p != std::string::npos) what = what.substr(p + 2);
        what = printable(what);
        return false;
    } catch (const nlohmann::json::exception& e) {
        // A number too large for a double ("number overflow parsing '1e999'") comes without a position:
        // point at the first place the quoted number is written.
        what = e.what();
        // Cuts off the library's bracketed exception name, which ends in "] ".
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        const size_t open = what.find('\''), close = what.rfind('\'');
        // find counts from 0 and lineAndColumn from 1, hence the + 1 below: in {"a": 1e999} the
        // number is found at 6 and reported as column 7. Without a quoted part, or when it is not
        // found, the position falls back to "1:1".
        const size_t at = open < close ? text.find(what.substr(open + 1, close - open - 1)) : std::string::npos;
        position = lineAndColumn(text, at == std::string::npos ? 0 : at + 1);
        what = printable(what);
        return false;
    }
}

// A wrong top-level kind is reported without line and column, and `out` then still holds the
// parsed value.
template <class Json>
bool parseObjectAt(const std::string& text, const std::string& file, const char* expected, Json& out, FileError& error) {
    std::string position, what;
    if (!parseAt(text, out, position, what)) {
        error = {file + ":" + position, "malformed JSON: " + what};
        return false;
    }
    if (!out.is_object()) {
        error = {file, std::string("expected ") + expected + ", got " + kindName(out.type())};
        return false;
    }
    return true;
}

} // namespace

bool parseWithPosition(const std::string& text, json& out, std::string& position, std::string& what) {
    return parseAt(text, out, position, what);
}

bool parseObject(const std::string& text, const std::string& file, const char* expected, json& out, FileError& error) {
    return parseObjectAt(text, file, expected, out, error);
}

bool parseObject(const std::string& text, const std::string& file, const char* expected, nlohmann::ordered_json& out,
                 FileError& error) {
    return parseObjectAt(text, file, expected, out, error);
}

bool readTextFile(const std::filesystem::path& file, std::string& out) {
    std::string why;
    if (!Content::isReadableFile(file, why)) return false;
    // Binary mode keeps line breaks as they are, so parser offsets match the bytes in the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file sets the fail bit on `ss` here, but its text is still "" and the read counts
    // as a success.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool readAssetText(const std::string& path, const std::filesystem::path& file, const char* kind, const char* missing,
                   std::string& text, std::vector<std::string>& errors) {
    // Normalizing folds inner ".." parts, so looking at the first part is enough: "a/../../b"
    // becomes "../b" and is refused, while "a/../b" becomes "b" and passes.
    const auto rel = std::filesystem::path(path).lexically_normal();
    if (rel.is_absolute() || (!rel.empty() && *rel.begin() == "..")) {
        errors.push_back(path + ": " + kind + " path must stay inside the content folder");
        return false;
    }
    if (!readTextFile(file, text)) {
        errors.push_back(file.string() + ": " + missing);
        return false;
    }
    return true;
}

} // namespace fl::jsonsupport
