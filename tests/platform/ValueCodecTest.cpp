// The value codec: every field type read from JSON and from text, what each refuses and how it says so,
// and the strict number parser both use.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/ValueCodec.h"

namespace {

using fl::FieldType;
using nlohmann::json;

// The whole text must be one number, so a leading or trailing space, a hex prefix or an exponent
// with no digits refuses it. One leading plus is accepted, which several standard parsers do not
// do.
TEST(ValueCodec, NumbersAreDecimalAndStrict) {
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    };
    // The limits sit on both sides of the edge: 2147483647 is the last int that fits, and
    // 2147483648, one more, must be refused rather than wrapped round to a negative number.
    const std::vector<IntCase> ints = {
        {"0", true, 0},         {"-7", true, -7},         {"+7", true, 7},           {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()}, {"2147483648", false, 0}, {"", false, 0},
        {" 1", false, 0},       {"1 ", false, 0},         {"0x10", false, 0},        {"1.0", false, 0},
        {"1e3", false, 0},      {"+", false, 0},          {"+-1", false, 0},         {"--1", false, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        // 12345 is the expected value of no row, so a write after a refusal and a missing write
        // after a success both show up.
        int v = 12345;
        EXPECT_EQ(fl::parseInt(c.text, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345) << "a failed read leaves the value alone";
    }

    struct FloatCase {
        const char* text;
        bool ok;
        float value;
    };
    // The two ends of the range differ. 1e-60 is too small for a float and reads as zero, while
    // 1e39 is above the largest float, about 3.4028e38, and is refused instead of becoming
    // infinity.
    const std::vector<FloatCase> floats = {
        {"0.25", true, 0.25f},  {"-1.5", true, -1.5f}, {"+2", true, 2.0f},    {".5", true, 0.5f},
        {"1e3", true, 1000.0f}, {"1E-2", true, 0.01f}, {"1e-60", true, 0.0f}, {"3.4e38", true, 3.4e38f},
        {"1e39", false, 0},     {"inf", false, 0},     {"nan", false, 0},     {"0x1p3", false, 0},
        {"", false, 0},         {" 1", false, 0},      {"1,5", false, 0},     {"-", false, 0},
        {"1e", false, 0},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        float v = 9.0f;
        EXPECT_EQ(fl::parseFloat(c.text, v), c.ok);
        // Exact equality holds because the literals in the table are rounded to float too: "1E-2"
        // has to give the very float that 0.01f is.
        EXPECT_EQ(v, c.ok ? c.value : 9.0f);
    }
    // Straight to float: the shortest text of a float reads back to the same bits.
    float third = 0.0f;
    // One third has no finite binary form, so a digit too few in toText, or a different rounding
    // on the way back, would change the result.
    ASSERT_TRUE(fl::parseFloat(fl::toText(1.0f / 3.0f), third));
    EXPECT_EQ(third, 1.0f / 3.0f);
}

// One row shape serves both the JSON and the text test. A row that reads fills either value or,
// for object and component types, refs; a refused row fills only error.
struct Case {
    FieldType type;
    const char* written;   // JSON text, or the text as a script writes it
    fl::Value value;       // what is read (ignored for references and failures)
    // An empty string in the list stands for a null reference, so {""} means one reference to
    // nothing, while {} means that no reference was read.
    std::vector<std::string> refs;
    const char* error;     // empty: it reads
};

void expectRead(const Case& c, bool ok, const fl::Value& value, const std::vector<std::string>& refs,
                const fl::ValueError& error) {
    SCOPED_TRACE(std::string(fl::fieldTypeName(c.type)) + ": " + c.written);
    // The expected outcome is derived from the row: an empty error text means success. On a
    // mismatch the ASSERT leaves this helper only, so the caller's loop still goes through the
    // remaining rows.
    ASSERT_EQ(ok, *c.error == '\0') << error.text();
    if (!ok) {
        EXPECT_EQ(error.text(), c.error);
        return;
    }
    // This also runs for plain values, whose rows have no refs, so the codec must not report a
    // reference for them. The value of a reference row is only a default and is not compared.
    EXPECT_EQ(refs, c.refs);
    if (c.refs.empty()) {
        EXPECT_EQ(value, c.value);
    }
}

TEST(ValueCodec, FromJsonEveryTypeAndOneWordingForWhatDoesNotFit) {
    // A mask is given as a number or as layer indexes: [0, 3] sets bits 0 and 3, so 1 + 8 = 9, and
    // index 32 is one past the last bit. In lists, an element of the wrong kind is reported as "a
    // list with ...", but an integer that is too big gets the message of a single integer. A color
    // of three numbers gets alpha 1.
    const std::vector<Case> cases = {
        {FieldType::Bool, "true", true, {}, ""},
        {FieldType::Bool, "1", {}, {}, "expected true or false, got an integer"},
        {FieldType::Int, "-3", -3, {}, ""},
        {FieldType::Int, "2.5", {}, {}, "expected an integer, got a number"},
        {FieldType::Int, "4294967296", {}, {}, "expected an integer that fits 32 bits, got 4294967296"},
        {FieldType::Float, "2", 2.0f, {}, ""},
        {FieldType::Float, "\"x\"", {}, {}, "expected a number, got a string"},
        {FieldType::Float, "1e39", {}, {}, "expected a number in the float range, got 1e+39"},
        {FieldType::String, "\"hi\"", std::string("hi"), {}, ""},
        {FieldType::String, "null", {}, {}, "expected a string, got null"},
        {FieldType::Vector3, "[1, 2, 3]", fl::Vec3(1, 2, 3), {}, ""},
        {FieldType::Vector3, "[1, 2]", {}, {}, "expected a list of 3 numbers, got a list"},
        {FieldType::ColorRGBA, "[1, 0.5, 0]", fl::Color(1, 0.5f, 0, 1), {}, ""},
        {FieldType::ColorRGBA, "[1, 0.5, 0, 0.25]", fl::Color(1, 0.5f, 0, 0.25f), {}, ""},
        {FieldType::ColorRGBA, "{}", {}, {}, "expected a list of 3 or 4 numbers, got an object"},
        {FieldType::Asset, "null", fl::AssetPath{}, {}, ""},
        {FieldType::Asset, "\"\"", fl::AssetPath{}, {}, ""},
        {FieldType::Asset, "\"sounds/a.ogg\"", fl::AssetPath{"sounds/a.ogg"}, {}, ""},
        {FieldType::Asset, "3", {}, {}, "expected an asset path, got an integer"},
        {FieldType::LayerMask, "4294967295", fl::LayerMask{0xffffffffu}, {}, ""},
        {FieldType::LayerMask, "[0, 3]", fl::LayerMask{9u}, {}, ""},
        {FieldType::LayerMask, "-1", {}, {}, "expected a layer mask of 32 bits, got -1"},
        {FieldType::LayerMask, "[32]", {}, {}, "expected a list of layers 0 to 31, got 32"},
        {FieldType::LayerMask, "\"all\"", {}, {}, "expected a mask or a list of layers, got a string"},
        {FieldType::IntList, "[1, -2]", std::vector<int>{1, -2}, {}, ""},
        {FieldType::IntList, "[1, \"2\"]", {}, {}, "expected a list of integers, got a list with a string"},
        {FieldType::IntList, "[1, 99999999999]", {}, {}, "expected an integer that fits 32 bits, got 99999999999"},
        {FieldType::FloatList, "[]", std::vector<float>{}, {}, ""},
        {FieldType::FloatList, "[0.5, 2]", std::vector<float>{0.5f, 2.0f}, {}, ""},
        {FieldType::FloatList, "[true]", {}, {}, "expected a list of numbers, got a list with a bool"},
        {FieldType::StringList, "[\"a\", \"b\"]", std::vector<std::string>{"a", "b"}, {}, ""},
        {FieldType::StringList, "[\"a\", 1]", {}, {}, "expected a list of strings, got a list with an integer"},
        {FieldType::Object, "\"A/B\"", {}, {"A/B"}, ""},
        {FieldType::Component, "null", {}, {""}, ""},
        {FieldType::Object, "1", {}, {}, "expected an object path or null, got an integer"},
        {FieldType::ObjectList, "[\"A\", null]", {}, {"A", ""}, ""},
        {FieldType::ComponentList, "[\"A\", 2]", {}, {}, "expected a list of object paths, got a list with an integer"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that nothing left by an earlier row can pass for the result
        // of this one.
        fl::Value value;
        std::vector<std::string> refs;
        fl::ValueError error;
        // Each row must hold valid JSON, since json::parse throws on malformed text before the
        // codec is reached. Bare values such as 1 or null are valid documents.
        const bool ok = fl::valueFromJson(c.type, json::parse(c.written), nullptr, value, refs, error);
        expectRead(c, ok, value, refs, error);
    }

    fl::Value v;
    fl::ValueError error;
    // Arguments share the wording of fields but have no refs output. For None, even a well-formed
    // value is refused.
    EXPECT_FALSE(fl::argumentFromJson(fl::ArgType::None, json(1), v, error));
    EXPECT_EQ(error.text(), "expected no argument, got an integer");
    EXPECT_TRUE(fl::argumentFromJson(fl::ArgType::Int, json(4), v, error));
    EXPECT_EQ(v, fl::Value(4));
}

TEST(ValueCodec, FromTextEveryTypeAScriptWritesWithTheSameWording) {
    // Text is looser than JSON in places: vectors may use brackets and commas or just spaces, and
    // -1 is accepted as a mask with all 32 bits set, though JSON refuses it. Empty text is an
    // empty integer list, but for an object it is an error, because a null reference has to be
    // written as "null".
    const std::vector<Case> cases = {
        {FieldType::Bool, "false", false, {}, ""},
        {FieldType::Bool, "yes", {}, {}, "expected true or false, got \"yes\""},
        {FieldType::Int, "-12", -12, {}, ""},
        {FieldType::Int, "many", {}, {}, "expected an integer, got \"many\""},
        {FieldType::Float, "0.5", 0.5f, {}, ""},
        {FieldType::Float, "nan", {}, {}, "expected a number, got \"nan\""},
        {FieldType::String, " as it is ", std::string(" as it is "), {}, ""},
        {FieldType::Vector3, "(1, 2, 3)", fl::Vec3(1, 2, 3), {}, ""},
        {FieldType::Vector3, "1 2 3", fl::Vec3(1, 2, 3), {}, ""},
        {FieldType::Vector3, "1,2", {}, {}, "expected 3 numbers, got \"1,2\""},
        {FieldType::Vector3, "(1, 2, x)", {}, {}, "expected 3 numbers, got \"(1, 2, x)\""},
        {FieldType::ColorRGBA, "1 0 0", fl::Color(1, 0, 0, 1), {}, ""},
        {FieldType::ColorRGBA, "(1, 0, 0, 0.5)", fl::Color(1, 0, 0, 0.5f), {}, ""},
        {FieldType::ColorRGBA, "1 0 0 0 1", {}, {}, "expected 3 or 4 numbers, got \"1 0 0 0 1\""},
        {FieldType::Asset, "sounds/a.ogg", fl::AssetPath{"sounds/a.ogg"}, {}, ""},
        {FieldType::LayerMask, "-1", fl::LayerMask{0xffffffffu}, {}, ""},
        {FieldType::LayerMask, "9", fl::LayerMask{9u}, {}, ""},
        {FieldType::IntList, "[1, 2]", std::vector<int>{1, 2}, {}, ""},
        {FieldType::IntList, "", std::vector<int>{}, {}, ""},
        {FieldType::IntList, "[1, two]", {}, {}, "expected an integer, got \"two\""},
        {FieldType::Object, "Menu/Title", {}, {"Menu/Title"}, ""},
        {FieldType::Component, "null", {}, {""}, ""},
        {FieldType::Object, "", {}, {}, "expected an object name or path, or null, got \"\""},
        {FieldType::StringList, "a b", {}, {}, "a list of strings cannot be written as text"},
    };
    for (const Case& c : cases) {
        // StringList is the one type in this table that text cannot express. A row for another
        // such type needs this condition widened as well.
        EXPECT_EQ(fl::textWrites(c.type), c.type != FieldType::StringList);
        fl::Value value;
        std::vector<std::string> refs;
        fl::ValueError error;
        const bool ok = fl::valueFromText(c.type, c.written, value, refs, error);
        expectRead(c, ok, value, refs, error);
    }

    fl::Value v;
    fl::ValueError error;
    // For None, empty text is the only form accepted here; the "3" below is refused and quoted in
    // the message.
    EXPECT_TRUE(fl::argumentFromText(fl::ArgType::None, "", v, error));
    EXPECT_FALSE(fl::argumentFromText(fl::ArgType::None, "3", v, error));
    EXPECT_EQ(error.text(), "expected no argument, got \"3\"");
    // The spaces must survive: a string argument is taken as written, not trimmed.
    EXPECT_TRUE(fl::argumentFromText(fl::ArgType::String, " x ", v, error));
    EXPECT_EQ(v, fl::Value(std::string(" x ")));
}

} // namespace
