/*
 * Turns JSON files of the content folder into DataNode trees. readDataFile checks the path, loads
 * the text and hands it to parseDataText, which parses it and lets convert copy the result node by
 * node. A failure returns false with a message in `error` and leaves `out` as it was.
 */
#include "platform/DataFile.h"

#include "platform/JsonSupport.h"

namespace fl {

namespace {

// Ordered JSON, so an object's members keep the file's order.
using Json = nlohmann::ordered_json;

// Expects a fresh node: it sets the kind and that kind's field, and leaves the rest at their
// defaults.
void convert(const Json& j, DataNode& out) {
    using V = Json::value_t;
    switch (j.type()) {
    case V::boolean:
        out.kind = DataNode::Kind::Bool;
        out.boolean = j.get<bool>();
        break;
    case V::number_integer:
    case V::number_unsigned:
        out.kind = DataNode::Kind::Integer;
        // Whole numbers are held as double too, so they are exact up to 2^53; 9007199254740993
        // becomes 9007199254740992.
        out.number = j.get<double>();
        break;
    case V::number_float:
        out.kind = DataNode::Kind::Number;
        out.number = j.get<double>();
        break;
    case V::string:
        out.kind = DataNode::Kind::Text;
        out.text = j.get<std::string>();
        break;
    case V::array:
        out.kind = DataNode::Kind::List;
        out.items.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) convert(j[i], out.items[i]);
        break;
    case V::object:
        out.kind = DataNode::Kind::Object;
        out.members.reserve(j.size());
        for (const auto& [key, value] : j.items()) {
            // The empty member goes in first, so the recursion fills it in place instead of
            // copying a finished subtree.
            out.members.push_back({key, DataNode{}});
            convert(value, out.members.back().second);
        }
        break;
    default: out.kind = DataNode::Kind::Null; break;
    }
}

} // namespace

const DataNode* DataNode::find(std::string_view key) const {
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

const char* DataNode::kindName() const {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a bool";
    case Kind::Integer: return "an integer";
    case Kind::Number: return "a number";
    case Kind::Text: return "a string";
    case Kind::List: return "a list";
    case Kind::Object: return "an object";
    }
    return "something else";
}

bool parseDataText(const std::string& text, const std::string& file, DataNode& out, std::string& error) {
    Json j;
    if (jsonsupport::FileError e; !jsonsupport::parseObject(text, file, "an object", j, e)) {
        error = e.text();
        return false;
    }
    // convert appends members, so a reused node must be emptied first or its old ones would stay.
    out = DataNode{};
    convert(j, out);
    return true;
}

bool hasDataFile(const Content& content, const std::string& path) {
    std::error_code ec;
    // The path check comes first, so a path that leaves the folder is not looked up. With `ec`, a
    // file system error counts as no file instead of throwing.
    return Content::staysInside(path) && std::filesystem::is_regular_file(content.asset(path), ec);
}

bool readDataFile(const Content& content, const std::string& path, DataNode& out, std::string& error) {
    if (!Content::staysInside(path)) {
        error = path + ": data path must stay inside the content folder";
        return false;
    }
    std::string text;
    if (!jsonsupport::readTextFile(content.asset(path), text)) {
        error = path + ": cannot be read";
        return false;
    }
    return parseDataText(text, path, out, error);
}

} // namespace fl
