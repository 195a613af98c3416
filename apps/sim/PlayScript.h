#pragma once
// Play scripts: one command per line, words separated by blanks, "quoted words" with \n and \" escapes,
// '#' starting a comment outside quotes.

#include <string>
#include <vector>

namespace sim {

struct ScriptLine {
    std::string file;
    int line = 0;
    std::vector<std::string> words;
    std::string where() const { return file + ":" + std::to_string(line); }
};

struct ScriptParse {
    std::vector<ScriptLine> lines;
    std::vector<std::string> errors;  // "FILE:LINE: message"
};

// Splits one line into words; false with `error` set for an unterminated quote or a bad escape.
bool splitWords(const std::string& text, std::vector<std::string>& words, std::string& error);
ScriptParse parseScriptText(const std::string& text, const std::string& file);
ScriptParse parseScriptFile(const std::string& path);

} // namespace sim
