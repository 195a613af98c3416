/*
 * Turns the JSON of a manual page into a ManualPage, or into one error line, and wraps text to a
 * column width. A page from a string or from the content folder becomes a data tree first, which a
 * PageReader checks and copies in a single pass, stopping at the first fault. The order of that
 * pass matters: paragraphs come before decoys and causes, whose paragraph ids are checked against
 * the page built so far. A half-filled page is dropped, so callers get a complete page or nullopt.
 */
#include "level/ManualPage.h"

#include <algorithm>

#include "platform/DataFile.h"

namespace {

// Code points of UTF-8 text: what a reader counts as characters.
size_t charCount(std::string_view s) {
    // UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts code
    // points. "é" is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not, which gives 1.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// Reads one page's tree; the first fault ends the reading with its field named.
class PageReader {
public:
    explicit PageReader(std::string file) : file_(std::move(file)) {}

    std::optional<ManualPage> read(const fl::DataNode& root) {
        if (!root.isObject()) return fail("", std::string("expected an object, got ") + root.kindName());
        static const char* const kFields[] = {"title", "paragraphs", "solution", "solved", "decoys", "causes"};
        // Unknown names are refused before the fields are read. Otherwise a misspelt optional
        // field, such as "decoy", would look like one left out and go unnoticed.
        for (const fl::DataNode::Member& m : root.members)
            if (std::find_if(std::begin(kFields), std::end(kFields), [&](const char* f) { return m.first == f; }) == std::end(kFields))
                return fail(m.first, "unknown field");
        ManualPage page;
        if (!text(root, "title", "title", page.title, true)) return std::nullopt;

        const fl::DataNode* paragraphs = list(root, "paragraphs", "paragraphs", true);
        if (!paragraphs) return std::nullopt;
        if (paragraphs->items.empty()) return fail("paragraphs", "expected at least one paragraph");
        for (size_t i = 0; i < paragraphs->items.size(); ++i) {
            const std::string at = "paragraphs[" + std::to_string(i) + "]";
            const fl::DataNode& p = paragraphs->items[i];
            if (!object(p, at, {"id", "text"})) return std::nullopt;
            ManualParagraph out;
            if (!text(p, "id", at + ".id", out.id, true) || !text(p, "text", at + ".text", out.text, true)) return std::nullopt;
            // `out` is not in the page yet, so a match here is an earlier paragraph. Lookups stop
            // at the first match, so a second paragraph with the same id could not be reached.
            if (page.paragraph(out.id)) return fail(at + ".id", "\"" + out.id + "\" is already the id of an earlier paragraph");
            page.paragraphs.push_back(std::move(out));
        }

        if (!lines(root, "solution", "solution", page.solution, true)) return std::nullopt;
        if (page.solution.empty()) return fail("solution", "expected at least one line");
        if (root.find("solved")) {
            // `lines` appends, and a new page already holds the default check "outcome defused".
            // Without the clear, that default would stay in front of the page's own checks.
            page.solved.clear();
            if (!lines(root, "solved", "solved", page.solved, true)) return std::nullopt;
            if (page.solved.empty()) return fail("solved", "expected at least one check");
        }

        // Looked up first because `list` reports a missing field as a fault here, while a page may
        // leave this one out. A field that is present but no list is still a fault.
        if (root.find("decoys")) {
            const fl::DataNode* decoys = list(root, "decoys", "decoys", true);
            if (!decoys) return std::nullopt;
            for (size_t i = 0; i < decoys->items.size(); ++i) {
                const std::string at = "decoys[" + std::to_string(i) + "]";
                const fl::DataNode& d = decoys->items[i];
                if (!object(d, at, {"name", "actions", "outcome", "paragraph"})) return std::nullopt;
                ManualDecoy out;
                // The `||` chain stops at the first failure, so a later check cannot overwrite its
                // message. An empty `actions` list passes, unlike an empty solution.
                if (!text(d, "name", at + ".name", out.name, true) || !lines(d, "actions", at + ".actions", out.actions, true) ||
                    !text(d, "outcome", at + ".outcome", out.outcome, true) ||
                    !text(d, "paragraph", at + ".paragraph", out.paragraph, true))
                    return std::nullopt;
                if (out.outcome != "running" && out.outcome != "exploded" && out.outcome != "defused")
                    return fail(at + ".outcome", "expected \"running\", \"exploded\" or \"defused\", got \"" + out.outcome + "\"");
                if (!page.paragraph(out.paragraph)) return fail(at + ".paragraph", "no paragraph has the id \"" + out.paragraph + "\"");
                page.decoys.push_back(std::move(out));
            }
        }

        if (const fl::DataNode* causes = root.find("causes")) {
            if (!causes->isObject()) return fail("causes", std::string("expected an object, got ") + causes->kindName());
            const auto& names = ManualPage::causeNames();
            for (const auto& [cause, value] : causes->members) {
                const std::string at = "causes." + cause;
                if (std::find(names.begin(), names.end(), cause) == names.end())
                    return fail(at, "unknown lose cause (expected one of time_up, wrong_wire, trap_element, band_missed, "
                                    "wrong_answer, lid_opened)");
                if (!value.isText()) return fail(at, std::string("expected a paragraph id, got ") + value.kindName());
                if (!page.paragraph(value.text)) return fail(at, "no paragraph has the id \"" + value.text + "\"");
                page.causes.emplace_back(cause, value.text);
            }
        }
        return page;
    }

    std::string error;

private:
    // Stores the message and returns nullopt, so `read` can return the call directly. File
    // "p.json", field "solution" and "missing" give "p.json: solution: missing"; an empty field,
    // used for the root, drops the middle part.
    std::nullopt_t fail(const std::string& field, const std::string& what) {
        error = file_ + ": " + (field.empty() ? "" : field + ": ") + what;
        return std::nullopt;
    }

    bool object(const fl::DataNode& node, const std::string& at, std::initializer_list<const char*> fields) {
        if (!node.isObject()) {
            fail(at, std::string("expected an object, got ") + node.kindName());
            return false;
        }
        for (const fl::DataNode::Member& m : node.members)
            if (std::find_if(fields.begin(), fields.end(), [&](const char* f) { return m.first == f; }) == fields.end()) {
                fail(at + "." + m.first, "unknown field");
                return false;
            }
        return true;
    }

    // `out` is written on success alone. A text of nothing but spaces, tabs and line breaks counts
    // as empty, yet an accepted text is stored untrimmed, so " timer" and "timer" are different
    // ids.
    bool text(const fl::DataNode& parent, const char* key, const std::string& at, std::string& out, bool nonEmpty) {
        const fl::DataNode* node = parent.find(key);
        if (!node) return fail(at, "missing"), false;
        if (!node->isText()) return fail(at, std::string("expected a string, got ") + node->kindName()), false;
        if (nonEmpty && node->text.find_first_not_of(" \t\n") == std::string::npos) return fail(at, "must not be empty"), false;
        out = node->text;
        return true;
    }

    // nullptr means absent or of the wrong kind; with `required` false, an absent list leaves
    // `error` untouched. An empty list is returned as valid, so callers that need entries check
    // for that themselves.
    const fl::DataNode* list(const fl::DataNode& parent, const char* key, const std::string& at, bool required) {
        const fl::DataNode* node = parent.find(key);
        if (!node) {
            if (required) fail(at, "missing");
            return nullptr;
        }
        if (!node->isList()) {
            fail(at, std::string("expected a list, got ") + node->kindName());
            return nullptr;
        }
        return node;
    }

    bool lines(const fl::DataNode& parent, const char* key, const std::string& at, std::vector<std::string>& out, bool required) {
        const fl::DataNode* node = list(parent, key, at, required);
        if (!node) return false;
        for (size_t i = 0; i < node->items.size(); ++i) {
            const fl::DataNode& line = node->items[i];
            const std::string where = at + "[" + std::to_string(i) + "]";
            if (!line.isText()) return fail(where, std::string("expected a play-script line, got ") + line.kindName()), false;
            // One line each: a line break would smuggle a second command in.
            if (line.text.find('\n') != std::string::npos) return fail(where, "must be one line"), false;
            out.push_back(line.text);
        }
        return true;
    }

    std::string file_;
};

} // namespace

// The pointer leads into `paragraphs` and holds until that vector changes. The reader also calls
// this on the page it is still filling, to test ids.
const ManualParagraph* ManualPage::paragraph(std::string_view id) const {
    for (const ManualParagraph& p : paragraphs)
        if (p.id == id) return &p;
    return nullptr;
}

const ManualParagraph* ManualPage::paragraphForCause(std::string_view cause) const {
    if (cause.empty()) return nullptr;
    for (const auto& [name, id] : causes)
        if (name == cause) return paragraph(id);
    return nullptr;
}

std::string ManualPage::fileFor(const std::string& scene) { return "manual/" + scene + ".json"; }

const std::vector<std::string>& ManualPage::causeNames() {
    // The unknown-cause message in `PageReader::read` spells these names out again, so a change
    // here needs the same change there.
    static const std::vector<std::string> names = {"time_up", "wrong_wire", "trap_element", "band_missed", "wrong_answer", "lid_opened"};
    return names;
}

std::optional<ManualPage> ManualPage::parse(const std::string& text, const std::string& file, std::string& error) {
    fl::DataNode root;
    if (!fl::parseDataText(text, file, root, error)) return std::nullopt;
    PageReader reader(file);
    std::optional<ManualPage> page = reader.read(root);
    error = page ? std::string() : reader.error;
    return page;
}

std::optional<ManualPage> ManualPage::load(const fl::Content& content, const std::string& scene, std::string& error) {
    // `error` is cleared first because nullopt with an empty `error` means there is no page; a
    // message left by the caller would make it look like a broken one.
    error.clear();
    const std::string file = fileFor(scene);
    // A scene name that is no plain file name has no page (and must not reach outside the folder).
    if (scene.empty() || scene.find_first_of("/\\") != std::string::npos || !fl::hasDataFile(content, file)) return std::nullopt;
    fl::DataNode root;
    if (!fl::readDataFile(content, file, root, error)) return std::nullopt;
    PageReader reader(file);
    std::optional<ManualPage> page = reader.read(root);
    if (!page) error = reader.error;
    return page;
}

std::string ManualPage::plainText(size_t columns) const {
    std::string out;
    for (const std::string& line : wrapText(title, columns)) out += line + "\n";
    for (const ManualParagraph& p : paragraphs) {
        out += "\n";
        for (const std::string& line : wrapText(p.text, columns)) out += line + "\n";
    }
    return out;
}

// Fills lines greedily, one hard line at a time. With 7 columns, "ab cde fgh" becomes "ab cde" and
// "fgh", since 6 + 1 + 3 is over 7. Runs of blanks shrink to one space and leading blanks are
// lost.
std::vector<std::string> wrapText(std::string_view text, size_t columns) {
    std::vector<std::string> out;
    // Zero columns count as 1, which puts each word on its own line.
    columns = std::max<size_t>(columns, 1);
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        const std::string_view hard = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        size_t lineChars = 0;
        size_t i = 0;
        while (i < hard.size()) {
            while (i < hard.size() && (hard[i] == ' ' || hard[i] == '\t')) ++i;
            if (i >= hard.size()) break;
            size_t j = i;
            while (j < hard.size() && hard[j] != ' ' && hard[j] != '\t') ++j;
            const std::string_view word = hard.substr(i, j - i);
            const size_t wordChars = charCount(word);
            // The test for a non-empty line lets an overlong word go onto a fresh line without
            // leaving an empty one before it.
            if (lineChars > 0 && lineChars + 1 + wordChars > columns) {
                out.push_back(std::move(line));
                line.clear();
                lineChars = 0;
            }
            if (lineChars > 0) {
                line += ' ';
                ++lineChars;
            }
            line += word;
            lineChars += wordChars;
            i = j;
        }
        // Runs even for an empty line, which keeps blank lines: "a\n\nb" gives three lines, and
        // empty text gives one.
        out.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}
