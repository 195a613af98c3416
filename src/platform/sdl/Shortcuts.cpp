/*
 * Turns a list of key bindings into clicks on the UI's own buttons. Loading parses the JSON,
 * splits each binding into class, operation and argument, and checks them against the known keys
 * and the component registry, so the component classes must be registered first. The entries are
 * kept only if the whole list passes; a failure leaves none. press looks the button up in the
 * world's UIEvents at the time of the key press, so no pointer to a control is held between calls.
 */
#include "platform/sdl/Shortcuts.h"

#include <fmt/format.h>

#include "platform/JsonSupport.h"
#include "platform/Registry.h"
#include "platform/UI.h"
#include "platform/World.h"
#include "platform/sdl/SdlInput.h"

namespace fl {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "Class.Operation" or "Class.Operation(argument)", as the UI's bindings write calls.
bool splitBinding(std::string_view text, Shortcuts::Entry& out) {
    text = trim(text);
    const size_t dot = text.find('.');
    // The first dot splits, so an argument may hold dots of its own: A.B(1.5) gives class A,
    // operation B and argument 1.5.
    if (dot == std::string_view::npos || dot == 0) return false;
    out.className = std::string(trim(text.substr(0, dot)));
    std::string_view rest = text.substr(dot + 1);
    const size_t paren = rest.find('(');
    if (paren == std::string_view::npos) {
        out.operation = std::string(trim(rest));
    } else {
        // rest holds an opening parenthesis here, so back() is valid, and a closing one at the end
        // keeps the length below from going under zero.
        if (rest.back() != ')') return false;
        out.operation = std::string(trim(rest.substr(0, paren)));
        // For ChangeTool(0) the size is 13 and the parenthesis is at 10, so one character is taken
        // from 11. Empty parentheses still set the argument, unlike no parentheses at all.
        out.argument = std::string(trim(rest.substr(paren + 1, rest.size() - paren - 2)));
    }
    return !out.operation.empty() && !out.className.empty();
}

} // namespace

bool Shortcuts::load(const std::filesystem::path& file, std::string& error) {
    entries_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    std::string text;
    if (!jsonsupport::readTextFile(file, text)) {
        error = fmt::format("{}: cannot be read", file.string());
        return false;
    }
    return loadText(text, file.string(), error);
}

bool Shortcuts::loadText(const std::string& text, const std::string& file, std::string& error) {
    entries_.clear();
    nlohmann::json j;
    constexpr const char* kExpected = "an object with a list \"shortcuts\"";
    if (jsonsupport::FileError e; !jsonsupport::parseObject(text, file, kExpected, j, e)) {
        error = e.text();
        return false;
    }
    if (!j.contains("shortcuts") || !j["shortcuts"].is_array()) {
        error = fmt::format("{}: expected {}", file, kExpected);
        return false;
    }
    std::vector<Entry> read;
    const auto& list = j["shortcuts"];
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& item = list[i];
        auto fail = [&](const char* field, const std::string& why) {
            error = fmt::format("{}: shortcuts[{}].{}: {}", file, i, field, why);
            return false;
        };
        if (!item.is_object()) {
            error = fmt::format("{}: shortcuts[{}]: expected an object, got {}", file, i, jsonsupport::kindOfAnyNumber(item));
            return false;
        }
        // Unknown names are refused, so that a misspelt field is reported rather than ignored.
        for (const auto& [name, value] : item.items())
            if (name != "key" && name != "binding") return fail(name.c_str(), "unknown field");
        Entry e;
        if (!item.contains("key") || !item["key"].is_string()) return fail("key", "expected a key name");
        e.key = item["key"].get<std::string>();
        if (!SdlInput::knownKey(e.key)) return fail("key", fmt::format("unknown key \"{}\"", e.key));
        if (!item.contains("binding") || !item["binding"].is_string())
            return fail("binding", "expected \"Class.Operation\" or \"Class.Operation(argument)\"");
        e.binding = item["binding"].get<std::string>();
        if (!splitBinding(e.binding, e))
            return fail("binding", fmt::format("\"{}\" is not \"Class.Operation\" or \"Class.Operation(argument)\"", e.binding));
        const ComponentClass* cls = Registry::global().find(e.className);
        if (!cls) return fail("binding", fmt::format("unknown component class \"{}\"", e.className));
        const OperationInfo* op = cls->operation(e.operation);
        if (!op) return fail("binding", fmt::format("{} has no operation \"{}\"", e.className, e.operation));
        // Equal sides are the valid cases: no argument wanted and none written, or one wanted and
        // one written. Only its presence is checked here, not its form.
        if ((op->arg == ArgType::None) != !e.argument)
            return fail("binding", fmt::format("{}.{} takes {}", e.className, e.operation, argTypeName(op->arg)));
        read.push_back(std::move(e));
    }
    entries_ = std::move(read);
    return true;
}

bool Shortcuts::press(World& world, std::string_view key) const {
    // Entries of the same key are tried in file order until one has a button to click, so one
    // press clicks at most one button.
    for (const Entry& e : entries_) {
        if (e.key != key) continue;
        UIEvents& ui = world.service<UIEvents>();
        Button* button = ui.findButton(e.operation, e.argument);
        if (!button) continue;
        // Only a control a player could reach: one under the pause panel, say, stays untouched.
        if (!ui.buttonPoint(e.operation, e.argument)) continue;
        bool ofClass = false;
        // findButton was given no class, so the button may call an operation of the same name on
        // another one; at least one binding must have a live target of the wanted class.
        for (const UIBinding& b : button->bindings()) {
            const Component* target = b.target.get();
            if (b.operation && b.operation->name == e.operation && target && target->componentClass().name == e.className)
                ofClass = true;
        }
        if (!ofClass) continue;
        button->click();
        return true;
    }
    return false;
}

} // namespace fl
