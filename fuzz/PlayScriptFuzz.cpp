// Play scripts: any bytes split into words or say which line is wrong; words written back quoted read back
// the same.

#include <cstdlib>

#include "FuzzSupport.h"
#include "sim/PlayScript.h"

namespace {

std::string quoted(const std::string& word) {
    std::string out = "\"";
    for (char c : word) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sim::ScriptParse parse = sim::parseScriptText(fuzz::text(data, size), "fuzzed.play");
    for (const sim::ScriptLine& line : parse.lines) {
        std::string again;
        for (const std::string& word : line.words) again += quoted(word) + " ";
        std::vector<std::string> words;
        std::string error;
        if (!sim::splitWords(again, words, error) || words != line.words) std::abort();
    }
    return 0;
}
