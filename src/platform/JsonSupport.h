#pragma once
// Small pieces every JSON reader of the engine shares (scenes, materials, clips, timelines, profiles).
// Engine-internal: it includes nlohmann-json, which game code never sees.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fl::jsonsupport {

// What a value is, for "expected ..., got ..." messages: integers and other numbers told apart.
const char* kindOf(const nlohmann::json& j);
// The same with every number called "a number".
const char* kindOfAnyNumber(const nlohmann::json& j);
// An integer that fits 32 bits (unsigned JSON numbers above the long long range included).
bool fitsInt(const nlohmann::json& j);
// A finite number within the float range.
bool readFloat(const nlohmann::json& j, float& out);
// A list of `minN` to `maxN` such numbers into `out`.
bool readFloats(const nlohmann::json& j, size_t minN, size_t maxN, float* out);
// Why a JSON file could not be read, for "WHERE: MESSAGE".
struct FileError {
    std::string where;    // the file, or "FILE:LINE:COL" for a syntax error
    std::string message;  // "malformed JSON: ..." or "expected ..., got ..."
    std::string text() const { return where + ": " + message; }
};
// Every asset library's first step: parses the JSON text of `file`, which must hold an object (`expected`
// names what it should be: "an object of material settings"). False with `error` =
// "FILE:LINE:COL: malformed JSON: WHY" for a syntax error, or "FILE: expected EXPECTED, got KIND".
bool parseObject(const std::string& text, const std::string& file, const char* expected, nlohmann::json& out,
                 FileError& error);
// The same into ordered JSON, whose objects keep the file's order.
bool parseObject(const std::string& text, const std::string& file, const char* expected, nlohmann::ordered_json& out,
                 FileError& error);
// Parses `text` into `out`. On a syntax error: false, `position` = "LINE:COL" of the error and `what` =
// the parser's reason, for a message like "FILE:LINE:COL: malformed JSON: WHAT".
bool parseWithPosition(const std::string& text, nlohmann::json& out, std::string& position, std::string& what);
// The whole file as bytes; false when it cannot be opened.
bool readTextFile(const std::filesystem::path& file, std::string& out);
// The text of an asset that `path` names below the content folder (`file` is where that is). False with
// one line added to `errors` when the path leaves the folder ("PATH: KIND path must stay inside the
// content folder") or the file cannot be read ("FILE: MISSING").
bool readAssetText(const std::string& path, const std::filesystem::path& file, const char* kind, const char* missing,
                   std::string& text, std::vector<std::string>& errors);

} // namespace fl::jsonsupport
