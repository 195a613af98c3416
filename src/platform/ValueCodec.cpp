/*
 * Converts JSON elements and plain text into a Value, steered by a field type or an operation's
 * argument type. References to objects and components take another path: their paths are appended
 * to a separate list and the Value is left alone, so turning a path into an object is up to the
 * caller. Both argument converters forward to the field converters, which keeps one set of parsing
 * rules per source. Failures return false and describe themselves in a ValueError, and the output
 * is assigned once the value has been read in full. Nothing is kept between calls.
 */
#include "platform/ValueCodec.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/JsonSupport.h"
#include "platform/SceneFile.h"

namespace fl {

using nlohmann::json;

// A complete message wins over the expected/got pair. With expected "an integer" and got
// "\"1.5\"", the result reads: expected an integer, got "1.5".
std::string ValueError::text() const { return message.empty() ? "expected " + expected + ", got " + got : message; }

// ---------------------------------------------------------------- numbers

namespace {

// from_chars takes no plus sign; a sign is only ever followed by a digit or a point here.
std::string_view withoutPlus(std::string_view t) {
    // "+5" becomes "5", while "+", "+-5" and "++5" keep their plus, at which from_chars then
    // fails. Without the look at the second character, "+-5" would read as -5.
    return t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+' ? t.substr(1) : t;
}

} // namespace

// The whole text must be the number, with no blanks around it. On failure `out` keeps its old
// value.
bool parseInt(std::string_view text, int& out) {
    const std::string_view t = withoutPlus(text);
    if (t.empty()) return false;
    int v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character it can't use and still reports success, so "12px" is
    // caught by comparing `end`. A number too big for int, such as 3000000000, is caught by `ec`.
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    out = v;
    return true;
}

bool parseFloat(std::string_view text, float& out) {
    // Only these characters: from_chars would also read "inf", "nan" and (with a format flag) hex.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
    const std::string_view t = withoutPlus(text);
    float v = 0.0f;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // This can come before the look at `ec` because from_chars also moves `end` past a well-formed
    // number that is out of range. Text that is no number leaves `end` at the start and fails
    // here.
    if (end != t.data() + t.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float reads as the nearest float (zero or a denormal); too large is no float.
        double d = 0.0;
        // A float's out-of-range result doesn't say which way the number missed, so the text is
        // read again as a double. "1e-50" gives a tiny double that passes the limit and becomes 0
        // in the cast below; "1e39" is above the largest float, about 3.4e38, and is refused.
        auto [dend, dec] = std::from_chars(t.data(), t.data() + t.size(), d);
        if (dend != t.data() + t.size() || (dec != std::errc() && dec != std::errc::result_out_of_range) ||
            !(std::abs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            return false;
        v = static_cast<float>(d);
    } else if (ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

// ---------------------------------------------------------------- from JSON

namespace {

// Bundles the element being converted with the error to fill. Both are references, so a reader
// must not outlive the call that made it.
struct JsonReader {
    const json& j;
    ValueError& error;

    // Returns false so that a caller can record the error and leave in one statement.
    bool expected(const char* what, std::string got) {
        error.expected = what;
        error.got = std::move(got);
        return false;
    }
    // Describes the kind of the whole element `j`, not of an entry in it; problems with a list
    // entry go through expectedList or pass their own text.
    bool expected(const char* what) { return expected(what, jsonsupport::kindOf(j)); }
    // A list whose element `e` does not fit.
    bool expectedList(const char* what, const json& e) { return expected(what, std::string("a list with ") + jsonsupport::kindOf(e)); }

    bool readInt(const json& e, int& out) {
        // get<int>() converts without a range check, so the fit has to be tested first. The error
        // quotes the number itself, since its kind was right.
        if (!jsonsupport::fitsInt(e)) return expected("an integer that fits 32 bits", e.dump());
        out = e.get<int>();
        return true;
    }
    bool readFloat(const json& e, float& out) {
        if (!jsonsupport::readFloat(e, out)) return expected("a number in the float range", e.dump());
        return true;
    }
    // null adds an empty path instead of being skipped, so a list of references keeps its
    // positions: ["A", null, "B"] adds three entries, the middle one empty.
    bool refPath(const json& e, std::vector<std::string>& refs) {
        if (e.is_null()) refs.emplace_back();
        else if (e.is_string()) refs.push_back(e.get<std::string>());
        else return false;
        return true;
    }
};

bool checkAsset(const Content& content, const std::string& path, ValueError& error) {
    // Normalising first folds inner steps, so "a/../b.png" passes as "b.png", while
    // "a/../../b.png" becomes "../b.png" and is refused by its first part.
    const auto rel = std::filesystem::path(path).lexically_normal();
    if (rel.is_absolute() || (!rel.empty() && *rel.begin() == "..")) {
        error.message = "asset path must stay inside the content folder: " + path;
        return false;
    }
    // With an error_code, exists() returns false on a file system error instead of throwing, so
    // such an error is reported as a missing asset too.
    std::error_code ec;
    if (!std::filesystem::exists(content.asset(path), ec)) {
        error.message = "asset not found: " + path;
        return false;
    }
    return true;
}

} // namespace

bool valueFromJson(FieldType type, const json& j, const Content* assets, Value& out, std::vector<std::string>& refs,
                   ValueError& error) {
    JsonReader r{j, error};
    switch (type) {
    case FieldType::Bool:
        if (!j.is_boolean()) return r.expected("true or false");
        out = j.get<bool>();
        return true;
    case FieldType::Int: {
        int v = 0;
        // The kind is tested before the range so that 1.5 and 3000000000 get different messages. A
        // number written as 2.0 is a floating-point number to the JSON library and is refused.
        if (!j.is_number_integer()) return r.expected("an integer");
        if (!r.readInt(j, v)) return false;
        out = v;
        return true;
    }
    case FieldType::Float: {
        float v = 0.0f;
        if (!j.is_number()) return r.expected("a number");
        if (!r.readFloat(j, v)) return false;
        out = v;
        return true;
    }
    case FieldType::String:
        if (!j.is_string()) return r.expected("a string");
        out = j.get<std::string>();
        return true;
    case FieldType::Vector3: {
        Vec3 v(0.0f);
        if (!jsonsupport::readFloats(j, 3, 3, &v.x)) return r.expected("a list of 3 numbers");
        out = v;
        return true;
    }
    case FieldType::ColorRGBA: {
        Color c(0.0f, 0.0f, 0.0f, 1.0f);
        if (!jsonsupport::readFloats(j, 3, 4, &c.r)) return r.expected("a list of 3 or 4 numbers");
        out = c;
        return true;
    }
    case FieldType::Asset: {
        // null and "" both leave the field empty.
        if (j.is_null()) {
            out = AssetPath{};
            return true;
        }
        if (!j.is_string()) return r.expected("an asset path");
        std::string path = j.get<std::string>();
        // Without a Content the path is taken unchecked. checkAsset has already written the full
        // message when it fails.
        if (!path.empty() && assets && !checkAsset(*assets, path, error)) return false;
        out = AssetPath{std::move(path)};
        return true;
    }
    case FieldType::LayerMask: {
        LayerMask m;
        if (j.is_number_integer()) {
            // The library stores signed and unsigned integers apart. Each is compared in its own
            // type, because a negative number read as unsigned would turn into a huge positive
            // one.
            const bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= 0xffffffffull
                                                     : j.get<long long>() >= 0 && j.get<long long>() <= 0xffffffffLL;
            if (!fits) return r.expected("a layer mask of 32 bits", j.dump());
            m.bits = static_cast<uint32_t>(j.get<unsigned long long>());
        } else if (j.is_array()) {
            for (auto& e : j) {
                // fitsInt comes before get<int>(), which could otherwise wrap a large number into
                // the range 0 to 31. The message shows the number when it is an integer out of
                // range, else the entry's kind.
                if (!e.is_number_integer() || !jsonsupport::fitsInt(e) || e.get<int>() < 0 || e.get<int>() > 31)
                    return e.is_number_integer() ? r.expected("a list of layers 0 to 31", e.dump())
                                                 : r.expectedList("a list of layers 0 to 31", e);
                // [0, 3] sets the bits worth 1 and 8; a repeated layer changes nothing. The
                // unsigned 1u lets layer 31 reach the top bit without signed overflow.
                m.bits |= 1u << e.get<int>();
            }
        } else {
            return r.expected("a mask or a list of layers");
        }
        out = m;
        return true;
    }
    case FieldType::IntList: {
        std::vector<int> list;
        if (!j.is_array()) return r.expected("a list of integers");
        for (auto& e : j) {
            int v = 0;
            if (!e.is_number_integer()) return r.expectedList("a list of integers", e);
            if (!r.readInt(e, v)) return false;
            list.push_back(v);
        }
        out = std::move(list);
        return true;
    }
    case FieldType::FloatList: {
        std::vector<float> list;
        if (!j.is_array()) return r.expected("a list of numbers");
        for (auto& e : j) {
            float v = 0.0f;
            if (!e.is_number()) return r.expectedList("a list of numbers", e);
            if (!r.readFloat(e, v)) return false;
            list.push_back(v);
        }
        out = std::move(list);
        return true;
    }
    case FieldType::StringList: {
        std::vector<std::string> list;
        if (!j.is_array()) return r.expected("a list of strings");
        for (auto& e : j) {
            if (!e.is_string()) return r.expectedList("a list of strings", e);
            list.push_back(e.get<std::string>());
        }
        out = std::move(list);
        return true;
    }
    case FieldType::Object:
    case FieldType::Component:
        // Success here means that one path was added to `refs`; `out` is not touched.
        if (!r.refPath(j, refs)) return r.expected("an object path or null");
        return true;
    case FieldType::ObjectList:
    case FieldType::ComponentList:
        if (!j.is_array()) return r.expected("a list of object paths");
        // Entries are appended as they are read, so when a later one fails, the paths before it
        // are already in `refs`.
        for (auto& e : j)
            if (!r.refPath(e, refs)) return r.expectedList("a list of object paths", e);
        return true;
    }
    // Each case above returns, so this is reached only by a type value that has no case.
    return r.expected("a value");
}

// An operation without an argument refuses any JSON element, null included. `unused` stays empty,
// since none of the four types forwarded here is a reference.
bool argumentFromJson(ArgType type, const json& j, Value& out, ValueError& error) {
    std::vector<std::string> unused;
    switch (type) {
    case ArgType::None: return JsonReader{j, error}.expected("no argument");
    case ArgType::Bool: return valueFromJson(FieldType::Bool, j, nullptr, out, unused, error);
    case ArgType::Int: return valueFromJson(FieldType::Int, j, nullptr, out, unused, error);
    case ArgType::Float: return valueFromJson(FieldType::Float, j, nullptr, out, unused, error);
    case ArgType::String: return valueFromJson(FieldType::String, j, nullptr, out, unused, error);
    }
    return JsonReader{j, error}.expected("a value");
}

// ---------------------------------------------------------------- from text

namespace {

// The quotes make empty text and stray blanks visible in a message.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool expectedText(ValueError& error, const char* what, std::string_view text) {
    error.expected = what;
    error.got = quoted(text);
    return false;
}

// The words of `text` between blanks and the characters of `separators`.
std::vector<std::string_view> words(std::string_view text, std::string_view separators) {
    // The words are views into `text` and last no longer than its characters do. Runs of
    // separators count as one, so "(1, 2,,3)" gives 1, 2 and 3 with no empty word.
    std::vector<std::string_view> out;
    size_t i = 0;
    auto isSeparator = [&](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
               separators.find(c) != std::string_view::npos;
    };
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Between `min` and `max` numbers into `out`; false when a word is no number or the count is wrong.
bool readNumbers(std::string_view text, size_t min, size_t max, float* out) {
    const auto list = words(text, "(),");
    // The count is checked before anything is written, because `out` has room for no more than
    // `max` floats. If a later word fails, the earlier numbers have been written, so callers pass
    // a local value.
    if (list.size() < min || list.size() > max) return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (!parseFloat(list[i], out[i])) return false;
    return true;
}

} // namespace

// The types refused here are the ones that valueFromText ends with an error for; the two lists
// must change together.
bool textWrites(FieldType type) {
    switch (type) {
    case FieldType::FloatList:
    case FieldType::StringList:
    case FieldType::ObjectList:
    case FieldType::ComponentList: return false;
    default: return true;
    }
}

bool valueFromText(FieldType type, std::string_view text, Value& out, std::vector<std::string>& refs, ValueError& error) {
    switch (type) {
    case FieldType::Bool:
        // The comparison is exact: "True" or " true" is refused.
        if (text == "true") out = true;
        else if (text == "false") out = false;
        else return expectedText(error, "true or false", text);
        return true;
    case FieldType::Int: {
        int v = 0;
        if (!parseInt(text, v)) return expectedText(error, "an integer", text);
        out = v;
        return true;
    }
    case FieldType::Float: {
        float v = 0.0f;
        if (!parseFloat(text, v)) return expectedText(error, "a number", text);
        out = v;
        return true;
    }
    case FieldType::String: out = std::string(text); return true;
    case FieldType::Vector3: {
        Vec3 v(0.0f);
        if (!readNumbers(text, 3, 3, &v.x)) return expectedText(error, "3 numbers", text);
        out = v;
        return true;
    }
    case FieldType::ColorRGBA: {
        // Alpha starts at 1, so three numbers give an opaque colour: "1 0 0" is read as 1, 0, 0,
        // 1. readNumbers fills the components through a pointer to the first, which relies on them
        // lying side by side.
        Color c(0.0f, 0.0f, 0.0f, 1.0f);
        if (!readNumbers(text, 3, 4, &c.r)) return expectedText(error, "3 or 4 numbers", text);
        out = c;
        return true;
    }
    // There is no Content to check against here, so a path to a missing file is accepted.
    case FieldType::Asset: out = AssetPath{std::string(text)}; return true;
    case FieldType::LayerMask: {
        // An int's bits: -1 is every layer.
        int v = 0;
        // The text is read as a signed int, so "5" selects layers 0 and 2, but 4294967295 is
        // refused although the JSON form takes it.
        if (!parseInt(text, v)) return expectedText(error, "an integer", text);
        out = LayerMask{static_cast<uint32_t>(v)};
        return true;
    }
    case FieldType::IntList: {
        std::vector<int> list;
        // "[1, 2]" and "1 2" read alike, and empty text or "[]" gives an empty list. An error
        // quotes the failing word, not the whole text.
        for (std::string_view w : words(text, "[],")) {
            int v = 0;
            if (!parseInt(w, v)) return expectedText(error, "an integer", w);
            list.push_back(v);
        }
        out = std::move(list);
        return true;
    }
    case FieldType::Object:
    case FieldType::Component:
        // An empty path in `refs` stands for null, so empty text is refused and null has to be
        // written out.
        if (text.empty()) return expectedText(error, "an object name or path, or null", text);
        refs.push_back(text == "null" ? std::string() : std::string(text));
        return true;
    case FieldType::FloatList:
    case FieldType::StringList:
    case FieldType::ObjectList:
    case FieldType::ComponentList: break;
    }
    error.message = std::string("a ") + fieldTypeName(type) + " cannot be written as text";
    return false;
}

bool argumentFromText(ArgType type, std::string_view text, Value& out, ValueError& error) {
    std::vector<std::string> unused;
    switch (type) {
    // In contrast to the JSON form, there is a way to succeed here: empty text means no argument
    // and resets `out` to an empty Value.
    case ArgType::None:
        if (!text.empty()) return expectedText(error, "no argument", text);
        out = Value();
        return true;
    case ArgType::Bool: return valueFromText(FieldType::Bool, text, out, unused, error);
    case ArgType::Int: return valueFromText(FieldType::Int, text, out, unused, error);
    case ArgType::Float: return valueFromText(FieldType::Float, text, out, unused, error);
    case ArgType::String: return valueFromText(FieldType::String, text, out, unused, error);
    }
    return expectedText(error, "a value", text);
}

} // namespace fl
