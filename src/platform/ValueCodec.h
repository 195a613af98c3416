#pragma once
// Reading the registry's values (Registry.h: FieldType, ArgType, Value) from the two places they are
// written: JSON (scene and template files, timelines) and text (play scripts, UI bindings). One
// converter per source covers every field type and operation argument, and every failure reads the same
// way, "expected WHAT, got WHAT WAS WRITTEN":
//
//     fl::Value v;
//     std::vector<std::string> refs;
//     fl::ValueError e;
//     if (!fl::valueFromText(fl::FieldType::Vector3, "(1, 2, 3)", v, refs, e)) report(e.text());
//
// Reference fields (Object, Component and their lists) are not looked up here: the paths written go to
// `refs` (an empty path for null) and the caller resolves them in its own scene. The numbers of both
// sources are decimal; text numbers are read by parseInt and parseFloat.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Registry.h"

namespace fl {

class Content;

// Why a value could not be read.
struct ValueError {
    std::string expected;  // what the type takes: "an integer", "a list of 3 numbers"
    std::string got;       // what was written: a JSON kind ("a string"), a JSON number, or the text in quotes
    // Set instead of the two for a value of the right form that cannot be used ("asset not found: P").
    std::string message;
    // "expected EXPECTED, got GOT", or the message.
    std::string text() const;
};

// A decimal integer: an optional sign and digits, nothing else (no blanks, no hex); false when the text
// is no such number or does not fit an int.
bool parseInt(std::string_view text, int& out);
// A decimal number: an optional sign, digits with an optional point and exponent, nothing else (no
// blanks, hex, "inf" or "nan"); false when the text is no such number or is beyond the float range.
// Read straight to float, so the shortest text of a float reads back to the same bits.
bool parseFloat(std::string_view text, float& out);

// A field value as scene files write it. `assets`: where asset paths must exist (nullptr: not checked).
bool valueFromJson(FieldType type, const nlohmann::json& j, const Content* assets, Value& out,
                   std::vector<std::string>& refs, ValueError& error);
// An operation's argument as timelines write it; None takes none.
bool argumentFromJson(ArgType type, const nlohmann::json& j, Value& out, ValueError& error);

// Whether text can write a field of this type (lists other than of integers cannot).
bool textWrites(FieldType type);
// A field value as play scripts write it: true/false, decimal numbers, vectors and colours as 3 (or 4)
// numbers with blanks, commas or brackets between ("(1, 2, 3)"), integer lists likewise ("[1, 2]"), text
// and asset paths as they are, "null" for an empty reference.
bool valueFromText(FieldType type, std::string_view text, Value& out, std::vector<std::string>& refs,
                   ValueError& error);
// An operation's argument as scripts and UI bindings write it (a string as it is); None takes only
// empty text.
bool argumentFromText(ArgType type, std::string_view text, Value& out, ValueError& error);

} // namespace fl
