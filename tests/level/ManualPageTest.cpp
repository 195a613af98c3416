// The field manual's page reader: a good page as written, every kind of broken page refused with its
// file and field named, the wrapping the runner and the in-level view share.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level/ManualPage.h"
#include "support/TestContent.h"

namespace {

// The page is a raw string, so the \n in the second paragraph reaches the parser as a JSON escape
// of two characters and only becomes a line break once parsed. Three tests lean on exact details
// here: the ids "timer" and "cut", which decoys and causes refer to, the absence of "lid_opened"
// among the causes, and the wording of the title and second paragraph, which the plain text test
// repeats.
const char* const kGood = R"({
  "title": "Case FL-0107: steel case, one timer",
  "paragraphs": [
    {"id": "timer", "text": "You have one minute."},
    {"id": "cut", "text": "Cut the wire from A3 to B3.\nLeave the red one alone."}
  ],
  "solution": ["tool 0", "tap wire 1"],
  "decoys": [
    {"name": "the red wire", "actions": ["tool 0", "tap wire 2"], "outcome": "running", "paragraph": "cut"},
    {"name": "waiting", "actions": ["wait 61"], "outcome": "exploded", "paragraph": "timer"}
  ],
  "causes": {"time_up": "timer", "wrong_wire": "cut"}
})";

TEST(ManualPage, AGoodPageReadsAsWritten) {
    std::string error;
    const auto page = ManualPage::parse(kGood, "manual/Level_1.json", error);
    // The assertion must come before the first use of page, because a refused page leaves nothing
    // to dereference. Streaming error into it prints the reason for the refusal.
    ASSERT_TRUE(page) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(page->title, "Case FL-0107: steel case, one timer");
    ASSERT_EQ(page->paragraphs.size(), 2u);
    EXPECT_EQ(page->paragraphs[1].id, "cut");
    EXPECT_EQ(page->paragraphs[1].text, "Cut the wire from A3 to B3.\nLeave the red one alone.");
    EXPECT_EQ(page->solution, (std::vector<std::string>{"tool 0", "tap wire 1"}));
    ASSERT_EQ(page->decoys.size(), 2u);
    EXPECT_EQ(page->decoys[1].name, "waiting");
    EXPECT_EQ(page->decoys[1].actions, std::vector<std::string>{"wait 61"});
    EXPECT_EQ(page->decoys[1].outcome, "exploded");
    EXPECT_EQ(page->decoys[1].paragraph, "timer");
    // Stops the test on a null result, since the next line reads through the same pointer.
    ASSERT_NE(page->paragraphForCause("wrong_wire"), nullptr);
    EXPECT_EQ(page->paragraphForCause("wrong_wire")->id, "cut");
    EXPECT_EQ(page->paragraphForCause("time_up")->id, "timer");
    EXPECT_EQ(page->paragraphForCause("lid_opened"), nullptr) << "a cause the page leaves out points nowhere";
    EXPECT_EQ(page->paragraphForCause(""), nullptr);
}

TEST(ManualPage, DecoysAndCausesMayBeLeftOut) {
    std::string error;
    const auto page = ManualPage::parse(R"({"title": "T", "paragraphs": [{"id": "a", "text": "x"}], "solution": ["tool 0"]})",
                                        "manual/Training.json", error);
    ASSERT_TRUE(page) << error;
    EXPECT_TRUE(page->decoys.empty());
    EXPECT_TRUE(page->causes.empty());
}

// Each case breaks one thing in an otherwise complete page. The fragments t, p and s are valid
// title, paragraphs and solution members, so leaving one out or replacing it makes that field the
// one to be reported. New required fields would need a fragment of their own here, or the existing
// cases would start failing for a second reason.
TEST(ManualPage, ABrokenPageIsRefusedNamingItsFileAndField) {
    const std::string p = R"("paragraphs": [{"id": "a", "text": "x"}])";
    const std::string s = R"("solution": ["tool 0"])";
    const std::string t = R"("title": "T")";
    // The message is matched as a substring. Some cases spell out the file name in front of the
    // field and the rest start at the field, which keeps them short.
    struct Case {
        std::string json;
        const char* message;
    };
    // In the first case the text is ten characters long, so 1:11 points just past its end, where
    // the missing value was expected. The decoy cases with a wrong outcome or paragraph carry an
    // empty actions list, so they also hold that an empty list is not what gets reported there.
    const std::vector<Case> cases = {
        {"{\"title\": ", "manual/Level_3.json:1:11: malformed JSON"},
        {"[]", "manual/Level_3.json: expected an object, got a list"},
        {"{" + p + "," + s + "}", "manual/Level_3.json: title: missing"},
        {"{\"title\": 3," + p + "," + s + "}", "manual/Level_3.json: title: expected a string, got an integer"},
        {"{\"title\": \"  \"," + p + "," + s + "}", "title: must not be empty"},
        {"{" + t + "," + s + "}", "manual/Level_3.json: paragraphs: missing"},
        {"{" + t + ", \"paragraphs\": {}," + s + "}", "paragraphs: expected a list, got an object"},
        {"{" + t + ", \"paragraphs\": []," + s + "}", "paragraphs: expected at least one paragraph"},
        {"{" + t + ", \"paragraphs\": [\"x\"]," + s + "}", "paragraphs[0]: expected an object, got a string"},
        {"{" + t + ", \"paragraphs\": [{\"text\": \"x\"}]," + s + "}", "paragraphs[0].id: missing"},
        {"{" + t + ", \"paragraphs\": [{\"id\": \"a\"}]," + s + "}", "paragraphs[0].text: missing"},
        {"{" + t + ", \"paragraphs\": [{\"id\": \"a\", \"text\": \"x\", \"colour\": 1}]," + s + "}", "paragraphs[0].colour: unknown field"},
        {"{" + t + ", \"paragraphs\": [{\"id\": \"a\", \"text\": \"x\"}, {\"id\": \"a\", \"text\": \"y\"}]," + s + "}",
         "paragraphs[1].id: \"a\" is already the id of an earlier paragraph"},
        {"{" + t + "," + p + "}", "manual/Level_3.json: solution: missing"},
        {"{" + t + "," + p + ", \"solution\": []}", "solution: expected at least one line"},
        {"{" + t + "," + p + ", \"solution\": [\"tool 0\", 7]}", "solution[1]: expected a play-script line, got an integer"},
        {"{" + t + "," + p + ", \"solution\": [\"tool 0\\ntap wire 1\"]}", "solution[0]: must be one line"},
        {"{" + t + "," + p + "," + s + ", \"decoys\": {}}", "decoys: expected a list, got an object"},
        {"{" + t + "," + p + "," + s + ", \"decoys\": [{\"actions\": [], \"outcome\": \"running\", \"paragraph\": \"a\"}]}",
         "decoys[0].name: missing"},
        {"{" + t + "," + p + "," + s + ", \"decoys\": [{\"name\": \"n\", \"outcome\": \"running\", \"paragraph\": \"a\"}]}",
         "decoys[0].actions: missing"},
        {"{" + t + "," + p + "," + s + ", \"decoys\": [{\"name\": \"n\", \"actions\": [], \"outcome\": \"boom\", \"paragraph\": \"a\"}]}",
         "decoys[0].outcome: expected \"running\", \"exploded\" or \"defused\", got \"boom\""},
        {"{" + t + "," + p + "," + s + ", \"decoys\": [{\"name\": \"n\", \"actions\": [], \"outcome\": \"running\", \"paragraph\": \"b\"}]}",
         "decoys[0].paragraph: no paragraph has the id \"b\""},
        {"{" + t + "," + p + "," + s + ", \"causes\": []}", "causes: expected an object, got a list"},
        {"{" + t + "," + p + "," + s + ", \"causes\": {\"sneezed\": \"a\"}}", "causes.sneezed: unknown lose cause"},
        {"{" + t + "," + p + "," + s + ", \"causes\": {\"time_up\": 1}}", "causes.time_up: expected a paragraph id, got an integer"},
        {"{" + t + "," + p + "," + s + ", \"causes\": {\"time_up\": \"b\"}}", "causes.time_up: no paragraph has the id \"b\""},
        {"{" + t + "," + p + "," + s + ", \"hint\": \"x\"}", "manual/Level_3.json: hint: unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // search for this one.
        std::string error;
        EXPECT_FALSE(ManualPage::parse(c.json, "manual/Level_3.json", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refusal has to fit on one line of a log, even when the refused text contains a line
        // break itself, as the two-line solution entry does.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

// A caller tells three results apart: a page, no page with a message (broken), and no page with an
// empty message (none there). Both values have to be looked at, because the returned page alone
// does not separate the last two.
TEST(ManualPage, LoadTellsAMissingPageFromABrokenOne) {
    fltest::TempContent content;
    content.file("manual/Level_1.json", kGood);
    // Both paragraphs and solution are absent, and the exact comparison below expects paragraphs
    // to be named, so this also fixes the order in which the fields are checked.
    content.file("manual/Level_2.json", R"({"title": "T"})");
    std::string error;
    EXPECT_TRUE(ManualPage::load(content.content(), "Level_1", error)) << error;
    EXPECT_FALSE(ManualPage::load(content.content(), "Level_2", error));
    EXPECT_EQ(error, "manual/Level_2.json: paragraphs: missing");
    // The same string still holds the Level_2 message at this point, so finding it empty
    // afterwards shows that load clears it.
    EXPECT_FALSE(ManualPage::load(content.content(), "Level_3", error));
    EXPECT_TRUE(error.empty()) << "no page is no error: " << error;
    // Joined to the manual folder, this name would lead back to the existing Level_1 page. It
    // still counts as having no page, so a scene name is not followed as a path.
    EXPECT_FALSE(ManualPage::load(content.content(), "../manual/Level_1", error));
    EXPECT_TRUE(error.empty());
}

// Words are added to a line while they fit. At 9 columns "one two" takes 7, adding "three" would
// make 13, and "three four" would need 10, so three lines result. A line of exactly the limit
// stays whole, a run of blanks becomes one, an overlong word is left unbroken, and empty text
// gives one empty line, not an empty list.
TEST(ManualPage, WrapBreaksAtBlanksAndKeepsLineBreaks) {
    struct Case {
        std::string text;
        size_t columns;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"", 10, {""}},
        {"one two three four", 9, {"one two", "three", "four"}},
        {"one two three", 13, {"one two three"}},
        {"a\nb  c", 10, {"a", "b c"}},
        {"a\n\nb", 10, {"a", "", "b"}},
        {"unbreakableword x", 5, {"unbreakableword", "x"}},
        // Characters, not bytes: "Résumé" is six.
        {"R\xC3\xA9sum\xC3\xA9 ab", 9, {"R\xC3\xA9sum\xC3\xA9 ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, c.columns), c.lines);
    }
}

TEST(ManualPage, PlainTextIsTheTitleABlankLineAndTheWrappedParagraphs) {
    std::string error;
    auto page = ManualPage::parse(kGood, "manual/Level_1.json", error);
    ASSERT_TRUE(page) << error;
    // At 78 columns the 30 and 50 letters with their blank need 81, so the line breaks between
    // them, while 50 letters plus " c" make 52 and stay together. Setting the text after parsing
    // needs a page that is not const, and shows that wrapping happens when plainText is called.
    page->paragraphs[0].text = std::string(30, 'a') + " " + std::string(50, 'b') + " c";
    EXPECT_EQ(page->plainText(78), "Case FL-0107: steel case, one timer\n\n" + std::string(30, 'a') + "\n" + std::string(50, 'b') +
                                       " c\n\nCut the wire from A3 to B3.\nLeave the red one alone.\n");
}

} // namespace
