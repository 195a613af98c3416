/*
 * Reads play script text into numbered lines of words. parseScriptFile loads the text,
 * parseScriptText cuts it into lines, and splitWords cuts each line into words. A bad line goes
 * into errors and reading carries on, so one pass reports every bad line. The caller must look at
 * errors before using lines, because the bad ones are left out of it.
 */
#include "sim/PlayScript.h"

#include <fstream>
#include <sstream>

namespace sim {

bool splitWords(const std::string& text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Only a '#' outside quotes gets here; an unquoted word also stops at one, so a#b gives
        // just the word a.
        if (c == '#') break;
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash that ends the line leaves closed false, so it is reported as an
                    // unterminated word.
                    if (i >= n) break;
                    const char e = text[i++];
                    if (e == 'n') word += '\n';
                    else if (e == '"') word += '"';
                    else if (e == '\\') word += '\\';
                    else {
                        error = std::string("unknown escape \\") + e + " in a quoted word";
                        return false;
                    }
                    continue;
                }
                word += d;
            }
            if (!closed) {
                error = "unterminated quoted word";
                return false;
            }
            // Without this test "a"b would pass silently as two words.
            if (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '#') {
                error = "a quoted word must be followed by a blank";
                return false;
            }
        } else {
            while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '#') word += text[i++];
        }
        // A quoted word may be empty and is still pushed, so "" can stand as an argument.
        words.push_back(std::move(word));
    }
    return true;
}

ScriptParse parseScriptText(const std::string& text, const std::string& file) {
    ScriptParse out;
    // An editor's UTF-8 byte-order mark is not part of the first command.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so messages give the line number an editor
        // shows.
        ++number;
        ScriptLine l{file, number, {}};
        std::string error;
        if (!splitWords(line, l.words, error)) {
            out.errors.push_back(l.where() + ": " + error);
            continue;
        }
        // A stored line therefore has at least one word.
        if (!l.words.empty()) out.lines.push_back(std::move(l));
    }
    return out;
}

ScriptParse parseScriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ScriptParse out;
        out.errors.push_back(path + ": cannot read the play script");
        return out;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseScriptText(ss.str(), path);
}

} // namespace sim
