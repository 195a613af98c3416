#include "bomb/rules/QuestionBombRules.h"

#include <map>
#include <string>
#include <vector>

#include "bomb/BombRig.h"
#include "platform/Engine.h"
#include "platform/TextLabel.h"

namespace {

// ---- bomb 17: true or false

// Element 1 answers true, element 2 false.
constexpr int kTrue = 1;
constexpr int kFalse = 2;

struct Statement {
    const char* text;
    int answer;
};

const std::vector<Statement> kStatements = {
    {"The capital of Spain is Barcelona", kFalse},
    {"Mercury is not a metal", kFalse},
    {"F=m.a", kTrue},
    {"The tomato is a fruit", kTrue},
    {"Glass is made of sand", kTrue},
    {"7x8 = 52", kFalse},
    {"Xbox is owned by Sony", kFalse},
    {"Diablo 2 is a strategy game", kFalse},
    {"0.002 < - 2.4", kFalse},
    {"Beer is mostly alcohol", kFalse},
};
constexpr const char* kStatementsDone = "Bomb defused...";

// The statements start when fewer seconds than this are left on the countdown.
constexpr float kStatementsStart = 37.0f;

// What an answer does at each statement: the right element moves on to the next statement (after the
// last, the bomb is defused); the other one sets the bomb off. A right answer clears both elements
// first, so only a wrong press explodes.
std::vector<Action> statementAnswers() {
    std::vector<Action> answers;
    for (size_t stage = 0; stage < kStatements.size(); ++stage) {
        const bool last = stage + 1 == kStatements.size();
        const int right = kStatements[stage].answer;
        const int wrong = right == kTrue ? kFalse : kTrue;
        std::vector<Action> next = {nextStage(), resetElements(kTrue, kFalse),
                                    showText(&BombRig::bomb17Text, last ? kStatementsDone : kStatements[stage + 1].text)};
        if (last) next.push_back(defused());
        answers.push_back(sequence({when(elementUsed(right), sequence(std::move(next))), when(elementUsed(wrong), explode(ExplodeCause::WrongAnswer))}));
    }
    return answers;
}

RuleSet statementBomb() {
    const Condition started = isSet(&BombRig::bomb17textswitched);
    return {
        {timeUp(), explode(ExplodeCause::TimeUp)},
        {always(), findLabel("display_text", &BombRig::bomb17Text)},
        // Its power wire: the screen goes dark and the label with it; the statements go on unseen.
        {wireCut(1),
         {findObject("Cube_2", &BombRig::bomb17Screen),
          switchScreenOff(&BombRig::bomb17Screen, MaterialSlot::Last, fl::Color(0.0f, 0.0f, 0.0f, 1.0f)),
          deactivateLabelObject(&BombRig::bomb17Text)}},
        // Presses made before the first statement do not count.
        {timerBelow(kStatementsStart) && !started,
         {showText(&BombRig::bomb17Text, kStatements.front().text), setFlag(&BombRig::bomb17textswitched),
          resetElements(kTrue, kFalse)}},
        {started, byStage(statementAnswers())},
    };
}

// ---- bomb 19: the keypad

// Key ids: 1..9 the digits 1..9, 10 the digit 0, 11 "#", 16 the star of the pi pattern; 12..15 are keys
// no answer holds. Elements 17..19 are traps.
constexpr int kZero = 10;
constexpr int kConfirm = 11;
constexpr int kStar = 16;
constexpr int kLastKey = 16;

// Seconds for each question, counted on the custom timer.
constexpr float kQuestionSeconds = 15.0f;

struct Question {
    const char* text;
    // The keys expected when "#" is pressed, the confirming "#" included.
    std::vector<int> answer;
};

// Stage 0 is the opening prompt: its "#" starts the questions whatever was typed.
const std::vector<Question> kQuestions = {
    {"Defuse ?\n\nPress # to confirm\nTime left:", {}},
    {"2 + 2 x 3 = ?\n\nPress # to confirm\nTime left:", {8, kConfirm}},
    {"How many bits in\n2 Megabytes ?\nPress # to confirm\nTime left:", {1, 6, kZero, kZero, kZero, kZero, kZero, kZero, kConfirm}},
    {"PI = X*XXXX\n\nPress # to confirm\nTime left:", {3, kStar, 1, 4, 1, 5, kConfirm}},
    {"Sum of all angles \nin triangle ?\nPress # to confirm\nTime left:", {1, 8, kZero, kConfirm}},
    {"(a+a)/2-a = ?\n\nPress # to confirm\nTime left:", {kZero, kConfirm}},
};
constexpr const char* kQuestionsDone = "\n       Smartass";
constexpr float kDefusedDelay = 2.0f;

// The label at each stage: the question and the seconds left on it, then the closing words.
std::vector<Action> questionLabels() {
    std::vector<Action> labels;
    for (const Question& q : kQuestions)
        labels.push_back(sequence({startCustomTimer(), showTextWithSecondsLeft(&BombRig::bomb19Text, q.text, kQuestionSeconds)}));
    labels.push_back(showText(&BombRig::bomb19Text, kQuestionsDone));
    return labels;
}

// What "#" does at each stage. The opening prompt starts the first question without resetting the
// countdown, so it gets only what is left of it. Every question takes its exact key sequence or sets the
// bomb off; the last one stops the countdown and defuses the bomb a moment later.
std::vector<Action> confirmations() {
    std::vector<Action> confirm = {sequence({setStage(1), startCustomTimer()})};
    for (size_t stage = 1; stage < kQuestions.size(); ++stage) {
        const bool last = stage + 1 == kQuestions.size();
        Action accepted = last ? sequence({resetCustomTimer(), stopCustomTimer(), setStage(static_cast<int>(stage) + 1),
                                           defusedAfter(kDefusedDelay)})
                               : sequence({resetCustomTimer(), nextStage()});
        confirm.push_back(choose(inputsAre(kQuestions[stage].answer), std::move(accepted), explode(ExplodeCause::WrongAnswer)));
    }
    return confirm;
}

RuleSet keypadBomb() {
    return {
        {always(), findLabel("Display_2_text", &BombRig::bomb19Text)},
        {always(), byStage(questionLabels())},
        // Wires 15..21 feed the keypad: with one cut, presses are no longer taken.
        {!anyWireCut({span(15, 21)}),
         {recordKeys(1, kLastKey), when(elementUsed(kConfirm), sequence({byStage(confirmations()), clearInputs()})),
          resetElements(1, kLastKey)}},
        // Wires 11..14 feed the display: it stops glowing and shows nothing; the questions go on.
        {anyWireCut({span(11, 14)}),
         {switchScreenOff(&BombRig::display, MaterialSlot::First, fl::Color(1.0f, 1.0f, 1.0f, 1.0f)),
          disableLabel(&BombRig::bomb19Text)}},
        explodeOnAny({{anyWireCut({span(1, 10)}), ExplodeCause::WrongWire},
                      {anyElementUsed({span(17, 19)}), ExplodeCause::TrapElement},
                      {customTimerAtLeast(kQuestionSeconds), ExplodeCause::TimeUp}}),
    };
}

// ---- the objects each bomb shows its text on

struct Needed {
    const char* object;
    // The component's class, as the message names it.
    const char* component;
    bool (*carries)(const fl::GameObject& object);
};

template <typename T>
bool carries(const fl::GameObject& object) {
    return object.getComponent<T>() != nullptr;
}

const std::map<int, std::vector<Needed>>& neededObjects() {
    static const std::map<int, std::vector<Needed>> needed = {
        {15, {{"TimerDisplay", "TextLabel", &carries<fl::TextLabel>}}},
        {17, {{"display_text", "TextLabel", &carries<fl::TextLabel>},
              {"Cube_2", "MeshRenderer", &carries<fl::MeshRenderer>}}},
        {19, {{"Display_2_text", "TextLabel", &carries<fl::TextLabel>},
              {"Display_2", "MeshRenderer", &carries<fl::MeshRenderer>}}},
    };
    return needed;
}

} // namespace

const RuleSet* questionBombRules(int bombId) {
    static const std::map<int, RuleSet> tables = {{17, statementBomb()}, {19, keypadBomb()}};
    auto it = tables.find(bombId);
    return it == tables.end() ? nullptr : &it->second;
}

void reportMissingQuestionBombObjects(BombRig& rig) {
    auto it = neededObjects().find(rig.BombId);
    if (it == neededObjects().end()) return;
    for (const Needed& n : it->second) {
        const fl::GameObject* o = rig.world().find(n.object);
        if (o && n.carries(*o)) continue;
        rig.world().reportError("scene \"" + rig.world().activeScene() + "\": " + fl::describe(rig) + ": bomb " +
                                std::to_string(rig.BombId) + " shows its text on a scene object \"" + n.object +
                                "\" with a " + n.component + (o ? "; the object has none" : "; there is none"));
    }
}
