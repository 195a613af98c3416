#pragma once
// A level's page of the field manual (content/manual/<scene>.json): its title and paragraphs as the
// player reads them, and, for the page's own tests, the moves that solve the level, the tempting wrong
// moves with how they end, and which paragraph each way of losing points back to.
//
//     {"title": "...", "paragraphs": [{"id": "timer", "text": "..."}],
//      "solution": ["tool 0", "tap wire 1"], "solved": ["outcome defused"],
//      "decoys": [{"name": "...", "actions": ["..."], "outcome": "running", "paragraph": "timer"}],
//      "causes": {"time_up": "timer"}}
//
// `solved`, `decoys` and `causes` may be left out. A page with any fault is not used at all: the reader names the
// file and the field, and the level goes on without a page.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SceneFile.h"

struct ManualParagraph {
    std::string id;
    // Plain text; "\n" breaks the line.
    std::string text;
};

struct ManualDecoy {
    std::string name;
    std::vector<std::string> actions;
    // "running", "exploded" or "defused".
    std::string outcome;
    std::string paragraph;
};

struct ManualPage {
    std::string title;
    std::vector<ManualParagraph> paragraphs;
    std::vector<std::string> solution;
    // The play-script checks (`expect` lines without the word) that hold once the solution is played:
    // the bomb defused, unless the page says otherwise (the lesson's tasks end in no defusal; the last
    // level goes straight on towards its ending).
    std::vector<std::string> solved{"outcome defused"};
    std::vector<ManualDecoy> decoys;
    // Lose cause -> paragraph id, in file order.
    std::vector<std::pair<std::string, std::string>> causes;

    // The paragraph with id `id`, or nullptr.
    const ManualParagraph* paragraph(std::string_view id) const;
    // The paragraph the lose cause `cause` points to, or nullptr (no entry, or an empty cause).
    const ManualParagraph* paragraphForCause(std::string_view cause) const;

    // The content file of the page for scene `scene`: "manual/<scene>.json".
    static std::string fileFor(const std::string& scene);
    // The lose causes a page may name.
    static const std::vector<std::string>& causeNames();

    // Reads a page from JSON text; `file` names it in the error. nullopt with one line in `error`,
    // "FILE: FIELD: what is wrong", on the first fault.
    static std::optional<ManualPage> parse(const std::string& text, const std::string& file, std::string& error);
    // Reads the page of scene `scene` from the content folder. nullopt with `error` set when it is broken;
    // nullopt with `error` empty when the scene has no page.
    static std::optional<ManualPage> load(const fl::Content& content, const std::string& scene, std::string& error);

    // The page as plain text: the title, a blank line, then each paragraph wrapped at `columns`
    // characters, a blank line between paragraphs.
    std::string plainText(size_t columns = 78) const;
};

// Breaks `text` into lines of at most `columns` characters (code points) at blanks; a word longer than a
// line gets a line of its own. "\n" in the text always breaks.
std::vector<std::string> wrapText(std::string_view text, size_t columns);
