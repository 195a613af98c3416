#pragma once
// Plain data files of the content folder (JSON) as a small tree that game code can read without seeing
// the JSON library: null, bool, integer, number, text, list and object (members in file order).
//
//     fl::DataNode page;
//     std::string error;
//     if (!fl::readDataFile(world.content(), "manual/Level_1.json", page, error)) report(error);
//     if (const fl::DataNode* title = page.find("title"); title && title->isText()) use(title->text);

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SceneFile.h"

namespace fl {

struct DataNode {
    enum class Kind { Null, Bool, Integer, Number, Text, List, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    // Integer and Number.
    double number = 0.0;
    std::string text;
    std::vector<DataNode> items;
    // A name and its value; a pair of a type still being defined is not allowed, this is.
    struct Member;
    std::vector<Member> members;

    bool isText() const { return kind == Kind::Text; }
    bool isList() const { return kind == Kind::List; }
    bool isObject() const { return kind == Kind::Object; }
    // The member `key` of an object, or nullptr (also for a node that is no object).
    const DataNode* find(std::string_view key) const;
    // "a string", "a list", "an integer", ... for "expected ..., got ..." messages, as the scene reader says it.
    const char* kindName() const;
};

struct DataNode::Member {
    std::string first;
    DataNode second;
};

// Parses JSON text, which must hold an object; false with `error` = "FILE:LINE:COL: malformed JSON: WHAT"
// or "FILE: expected an object, got KIND" (`file` names it).

bool parseDataText(const std::string& text, const std::string& file, DataNode& out, std::string& error);

// Whether the content folder holds the data file at `path` (relative to it, inside it).
bool hasDataFile(const Content& content, const std::string& path);
// Reads the data file at `path` (relative to the content folder). False with `error` starting with `path`
// when the path leaves the folder, the file cannot be read, its JSON is malformed or holds no object.
bool readDataFile(const Content& content, const std::string& path, DataNode& out, std::string& error);

} // namespace fl
