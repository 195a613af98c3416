/*
 * Runs a bomb from level start to its outcome. While the rig is not paused, a frame first advances
 * the clocks, the multimeter reading and the rule pass for BombId, then handles the pointer;
 * camera navigation follows in every frame. The queries and part effects work on the direct
 * children of the wire, lid, LED and element groups, so the parts themselves hold the state. An
 * outcome is kept in lastOutcome (1 defused, 2 exploded) and sets Pause, which ends the per-frame
 * logic until something clears it, as Init does.
 */
#include "bomb/BombRig.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bomb/BombRules.h"
#include "components/ActiveElement.h"
#include "components/ArrowControler.h"
#include "components/DisplayContainer.h"
#include "components/LedElement.h"
#include "components/LidContainer.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"

namespace {

// Whether a direct child of `group` carries a T that passes `test`.
template <typename T, typename Test>
bool anyChild(const fl::GameObject* group, Test test) {
    // An empty group answers false, so a bomb without such parts needs no check at the call site.
    if (!group) return false;
    for (const fl::GameObject* child : group->children())
        if (const T* c = child->getComponent<T>(); c && test(*c)) return true;
    return false;
}

// Calls `fn` with the T of every direct child of `group` that carries one, in child order.
template <typename T, typename Fn>
void eachChild(const fl::GameObject* group, Fn fn) {
    // The loop walks the group's children while `fn` runs, so `fn` may change the component it
    // gets but should not add or remove children.
    if (!group) return;
    for (const fl::GameObject* child : group->children())
        if (T* c = child->getComponent<T>()) fn(*c);
}

// A number the way the multimeter shows it: general form, 7 significant digits, no trailing zeros.
std::string generalNumber(float value) {
    // The longest output, such as "-1.234567e-38", is far below 32 characters. Seven digits hide
    // float noise: 0.1f + 0.2f prints as "0.3". From 10000000 upwards the form turns to exponents,
    // so 12345678 prints as "1.234568e+07".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    return buf;
}

// The registry's builder takes members of the class it registers; the input half's are the rig's own.
template <typename F>
F BombRig::*own(F BombInput::*member) {
    // A pointer to a base class member converts implicitly to a pointer to a member of the derived
    // class, so no cast is needed. This holds only while BombInput is an unambiguous, non-virtual
    // base.
    return member;
}
// The template above also matches a pointer to a member function; overload resolution prefers this
// one because it is more specialised.
template <typename R, typename... A>
auto own(R (BombInput::*operation)(A...)) -> R (BombRig::*)(A...) {
    return operation;
}

} // namespace

// The quoted names are the contract with scene files and scripts: a C++ member can be renamed
// freely, but a changed string no longer matches what those files say. StartCord, ActualCord,
// Interaction_frames and the explosion cause are left out, so they cannot be reached by name here.
void BombRig::reflect(fl::ClassBuilder<BombRig>& c) {
    c.field("ToolsMode", own(&BombInput::ToolsMode))
        .field("IsTraning", &BombRig::IsTraning)
        .field("BombId", &BombRig::BombId)
        .field("BombHasTimer", &BombRig::BombHasTimer)
        .field("BombTimer", &BombRig::BombTimer)
        .field("BombUsesRadioBand", &BombRig::BombUsesRadioBand)
        .field("JammerActivationWindow", &BombRig::JammerActivationWindow)
        .field("CustumTimer", &BombRig::CustumTimer)
        .field("RunCustumeTimer", &BombRig::RunCustumeTimer)
        .field("LogisUpdateInterval", &BombRig::LogisUpdateInterval)
        .field("Pause", &BombRig::Pause)
        .field("freq_wifi", &BombRig::freq_wifi)
        .field("freq_radio", &BombRig::freq_radio)
        .field("freq_gsm", &BombRig::freq_gsm)
        .field("multicet_mesure_one", own(&BombInput::multicet_mesure_one))
        .field("multicet_mesure_two", own(&BombInput::multicet_mesure_two))
        .field("SelectedWiresPositive", own(&BombInput::SelectedWiresPositive))
        .field("SelectedWiresNegative", own(&BombInput::SelectedWiresNegative))
        .field("multicet_result", &BombRig::multicet_result)
        .field("MulticetOutputElement", &BombRig::MulticetOutputElement)
        .field("BombDisplay", &BombRig::BombDisplay)
        .field("BombWiresGroup", &BombRig::BombWiresGroup)
        .field("BombLidsGroup", &BombRig::BombLidsGroup)
        .field("BombLedsGroup", &BombRig::BombLedsGroup)
        .field("BombInteractableObjectsGroup", &BombRig::BombInteractableObjectsGroup)
        .field("BombArowElemt", &BombRig::BombArowElemt)
        .field("CameraRotate", own(&BombInput::CameraRotate))
        .field("CameraObject", own(&BombInput::CameraObject))
        .field("ColliderLayer", own(&BombInput::ColliderLayer))
        .field("CameraFieldOfViewMin", own(&BombInput::CameraFieldOfViewMin))
        .field("CameraFieldOfViewMax", own(&BombInput::CameraFieldOfViewMax))
        .field("CameraFieldOfView", own(&BombInput::CameraFieldOfView))
        .field("CameraZoomMultiplyer", own(&BombInput::CameraZoomMultiplyer))
        .field("rot_cord_actual", own(&BombInput::rot_cord_actual))
        .field("start_input_cord", own(&BombInput::start_input_cord))
        .field("not_applyed_cord", own(&BombInput::not_applyed_cord))
        .field("no_collusion_cords", own(&BombInput::no_collusion_cords))
        .field("CollisionCutoff", own(&BombInput::CollisionCutoff))
        .field("un_collusion_timer", own(&BombInput::un_collusion_timer))
        .field("de_collusion_finished", own(&BombInput::de_collusion_finished))
        .field("scale_tuch_finished", own(&BombInput::scale_tuch_finished))
        .field("navigatin_death_zone", own(&BombInput::navigatin_death_zone))
        .field("IsInput", own(&BombInput::IsInput))
        .field("IngnoreInput", own(&BombInput::IngnoreInput))
        .field("BombStage", &BombRig::BombStage)
        .field("inputs", &BombRig::inputs)
        .field("unupdatedtime", &BombRig::unupdatedtime)
        .field("prev_input", own(&BombInput::prev_input))
        .field("resolution_x", own(&BombInput::resolution_x))
        .field("resolution_y", own(&BombInput::resolution_y))
        .field("timelinePaused", &BombRig::timelinePaused)
        .field("firstMeasured", &BombRig::firstMeasured)
        .field("secondMeasured", &BombRig::secondMeasured)
        .field("thirdMeasured", &BombRig::thirdMeasured)
        .field("trainingFinished", &BombRig::trainingFinished)
        .field("display", &BombRig::display)
        .field("bomb17Text", &BombRig::bomb17Text)
        .field("bomb17textswitched", &BombRig::bomb17textswitched)
        .field("bomb17Screen", &BombRig::bomb17Screen)
        .field("bomb19Text", &BombRig::bomb19Text)
        .field("bomb15Text", &BombRig::bomb15Text)
        .field("lastOutcome", &BombRig::lastOutcome)
        .op("Init", &BombRig::Init)
        .op("InitializeBomb", &BombRig::InitializeBomb)
        .op("LogicsUpdate", &BombRig::LogicsUpdate)
        .op("DefuseAlgorithm", &BombRig::DefuseAlgorithm)
        .op("BombDefused", &BombRig::BombDefused)
        .op("DelayedDefusal", &BombRig::DelayedDefusal)
        .op("BombExplode", &BombRig::BombExplode)
        .op("EnableLed", &BombRig::EnableLed)
        .op("DissableLed", &BombRig::DissableLed)
        .op("DissableAllLeds", &BombRig::DissableAllLeds)
        .op("UpdateArrow", &BombRig::UpdateArrow)
        .op("StopDisplay", &BombRig::StopDisplay)
        .op("StopBomb", &BombRig::StopBomb)
        .op("StartCustumeTimer", &BombRig::StartCustumeTimer)
        .op("StopCustumeTimer", &BombRig::StopCustumeTimer)
        .op("PauseTimeline", &BombRig::PauseTimeline)
        .op("ResumeTimeline", &BombRig::ResumeTimeline)
        .op("EnableDOF", &BombRig::EnableDOF)
        .op("DisableDOF", &BombRig::DisableDOF)
        .op("InputFillter", own(&BombInput::InputFillter))
        .op("CorectInteract", own(&BombInput::CorectInteract))
        .op("MouseScroowZoom", own(&BombInput::MouseScroowZoom))
        .op("TouchZoom", own(&BombInput::TouchZoom))
        .op("DeColliderTimer", own(&BombInput::DeColliderTimer))
        .op("DeCollusion", own(&BombInput::DeCollusion));
}
FL_REGISTER_COMPONENT(BombRig);

// ---- lifecycle

void BombRig::start() {
    // Must come first, because Init looks up the menu that the check below reports on.
    Init();
    // Without its menu a level has no tools, no outcome views and no way out: say so once.
    if (!IGM)
        world().reportError("scenes/" + world().activeScene() + ".json: " + fl::describe(*this) +
                            ": IGM: no object \"LevelMenu\" with an InGameMenu; the bomb has no menu");
    timelinePaused = false;
    // Stays empty when the scene has no "CM vcam1" or that object has no director; the training
    // gate in update() and the two timeline operations then do nothing.
    director.reset();
    if (fl::GameObject* cam = world().find("CM vcam1")) director = cam->getComponent<fl::PlayableDirector>();
    firstMeasured = secondMeasured = thirdMeasured = false;
    trainingFinished = false;
}

// Also callable by scripts as an operation. It resets input, stage, custom timer, camera angles
// and recoil, but does not itself touch BombTimer, lastOutcome, the recorded explosion cause or
// the training flags; start() clears the latter.
void BombRig::Init() {
    EnableDOF();
    IsInput = false;
    IngnoreInput = false;
    RunCustumeTimer = false;
    CustumTimer = 0.0f;
    Pause = false;
    InitializeBomb();
    rot_cord_actual = fl::Vec3(0.0f);
    not_applyed_cord = fl::Vec3(0.0f);
    // The recoil is put at rest: finished, no contact, and its 0..1 progress already at the end.
    de_collusion_finished = true;
    CollisionCutoff = false;
    un_collusion_timer = 1.0f;
    // The menu is required in a level; without it the rig's menu calls simply go nowhere.
    IGM.reset();
    // BombMenu is not a Component, so the dynamic_cast crosses from the interface to the component
    // side of the same object. A null result passes through the cast as null and leaves IGM empty.
    if (fl::GameObject* menuObject = world().find("LevelMenu"))
        IGM = dynamic_cast<fl::Component*>(menuObject->getComponent<BombMenu>());
    const BombMenu* m = menu();
    // The size is 0 without a menu and also while the menu has not measured its canvas, so the
    // copied resolution can be 0 after Init.
    const fl::Vec2 canvas = m ? m->canvasSize() : fl::Vec2(0.0f);
    resolution_x = canvas.x;
    resolution_y = canvas.y;
    // Zoom starts from the camera's own field of view; without a camera the value already stored
    // in the field stays.
    if (CameraObject) CameraFieldOfView = CameraObject->fieldOfView;
    scale_tuch_finished = true;
    if (BombId == 19) display = world().find("Display_2");
    audioManager = world().find("AudioManager");
    ReportMissingRuleObjects(*this);
}

// Clears what the player has entered and goes back to stage 0. The display is refreshed at once,
// so it shows BombTimer without waiting for the first update interval.
void BombRig::InitializeBomb() {
    inputs.clear();
    BombStage = 0;
    refreshDisplay();
}

void BombRig::refreshDisplay() {
    if (!BombDisplay) return;
    if (auto* d = BombDisplay->getComponent<DisplayContainer>()) {
        d->InputTimeInSeconds = BombTimer;
        d->UpdateAllDisplays();
    }
}

void BombRig::update() {
    // A press the UI claimed hides its release from the filter; a tool panel's press ends there too.
    if (world().input().claimedPointerUp()) IngnoreInput = false;
    // Pause is tested once for both calls: if the rule pass ends the bomb, this frame's input
    // filter still runs. Since logic goes first, whatever a tap changes on the parts is seen by
    // the rules in the next frame.
    if (!Pause) {
        LogicsUpdate(false);
        InputFillter();
    }
    // Training gate: the timeline's own tracks hold it, the training tasks let it go.
    if (fl::PlayableDirector* d = director.get()) {
        // The director is called only when its state disagrees with timelinePaused, so play and
        // pause are not repeated each frame. The flag decides: a director that is not playing is
        // started again as long as the flag is false.
        if (timelinePaused && d->isPlaying()) d->pause();
        else if (!timelinePaused && !d->isPlaying()) d->play();
    }
    // Tested outside the Pause check, so training can also end on a paused rig. Clearing the flag
    // makes the sound and the scene load a single request.
    if (trainingFinished) {
        playSound(&AudioManager::playGeneralSelect);
        progression::loadScene(world(), progression::kMainMenu);
        trainingFinished = false;
    }
    navigate();
}

void BombRig::onApplicationFocus(bool focus) {
    // Both outcomes set Pause, so losing focus after the end does not open the pause view over the
    // win or lose view.
    if (IsTraning || focus || Pause) return;
    if (BombMenu* m = menu()) m->pauseOnFocusLoss();
}

// ---- logic tick

void BombRig::LogicsUpdate(bool forced_update) {
    // The Pause check is in update(), not here: a direct call advances all clocks by another
    // deltaTime, even on a paused rig. BombTimer and JammerActivationWindow are not stopped at
    // zero and run on into negative values.
    const float dt = world().time().deltaTime;
    unupdatedtime += dt;
    JammerActivationWindow -= dt;
    BombTimer -= dt;
    if (RunCustumeTimer) CustumTimer += dt;
    // Only the display is throttled. With an interval of 0.5 and frames of 0.2 the sum goes 0.2,
    // 0.4, 0.6, then refreshes and restarts at 0. The dropped 0.1 causes no drift in the shown
    // time, because the display gets BombTimer itself.
    if (unupdatedtime >= LogisUpdateInterval || forced_update) {
        refreshDisplay();
        unupdatedtime = 0.0f;
    }
    // The reading is the sum of both potentials: 1.5 and 3 show "4.5V". With a probe missing, or
    // on an object without a WireComponent, it is 0 and shows "0V". While another tool is
    // selected, multicet_result keeps its last value.
    if (tool() == Tool::Multimeter) {
        float reading = 0.0f;
        fl::GameObject* one = multicet_mesure_one.get();
        fl::GameObject* two = multicet_mesure_two.get();
        if (one && two) {
            auto* a = one->getComponent<WireComponent>();
            auto* b = two->getComponent<WireComponent>();
            if (a && b) reading = a->potential + b->potential;
        }
        multicet_result = reading;
        // A multimeter output without a label shows nothing; the reading is still kept.
        if (fl::GameObject* out = MulticetOutputElement.get()) {
            const std::string text = generalNumber(reading) + "V";
            if (auto* t = out->getComponent<fl::Text>()) t->setText(text);
            else if (auto* l = out->getComponent<fl::TextLabel>()) l->setText(text);
        }
    }
    // Runs on every call, whatever the display interval, and last, so the rules see this frame's
    // timers and reading.
    DefuseAlgorithm(BombId);
}

// The id is a parameter rather than read from BombId, so a script can run the rules of another id
// against this rig's parts.
void BombRig::DefuseAlgorithm(int id) { RunBombRules(*this, id); }

// ---- outcomes

void BombRig::BombDefused() {
    lastOutcome = 1;
    Pause = true;
    showDefusal();
    // The stored preferences decide what follows. The scene and the win view are tested
    // separately, so a rule can ask for either, both or neither.
    const progression::Defusal d = progression::defusalRule(world().prefs());
    if (!d.scene.empty()) progression::loadScene(world(), d.scene);
    if (!d.showWinView) return;
    if (BombMenu* m = menu()) m->ShowWinView();
}

void BombRig::showDefusal() {
    // The player sees and hears it: green LEDs, the stopped timer blinking, a chime. Nothing the rules
    // read changes.
    eachChild<LedElement>(BombLedsGroup.get(), [](LedElement& l) { l.showDefused(); });
    if (BombDisplay)
        if (auto* d = BombDisplay->getComponent<DisplayContainer>()) d->blinkFrozen();
    playSound(&AudioManager::playDefusedChime);
}

void BombRig::DelayedDefusal() {
    // The quiz's last answer defuses a moment later; a bomb that went off in that moment stays lost.
    if (lastOutcome == 2) return;
    BombDefused();
}

// The result is a string literal, so it stays valid and the caller must not free it. None gives
// the empty string.
const char* explodeCauseName(ExplodeCause cause) {
    switch (cause) {
    case ExplodeCause::None: return "";
    case ExplodeCause::TimeUp: return "time_up";
    case ExplodeCause::WrongWire: return "wrong_wire";
    case ExplodeCause::TrapElement: return "trap_element";
    case ExplodeCause::BandMissed: return "band_missed";
    case ExplodeCause::WrongAnswer: return "wrong_answer";
    case ExplodeCause::LidOpened: return "lid_opened";
    }
    // Reached only by a value outside the listed causes. The switch has no default label, so a
    // compiler can warn when a new cause is added without a name.
    return "";
}

// The first cause wins: WrongWire followed by TimeUp stays "wrong_wire". After a plain
// BombExplode() no cause is filled in later, since lastOutcome is already 2. BombExplode() itself
// runs on each call.
void BombRig::explodeBecause(ExplodeCause cause) {
    // Recorded before the menu is asked for its lose view, which names it.
    if (lastOutcome != 2 && explodeCause_ == ExplodeCause::None) explodeCause_ = cause;
    BombExplode();
}

const char* BombRig::explodeCause() const { return explodeCauseName(explodeCause_); }

void BombRig::BombExplode() {
    lastOutcome = 2;
    // Depth of field stays off after an explosion until EnableDOF runs again, as it does in Init.
    DisableDOF();
    Pause = true;
    if (BombMenu* m = menu()) m->ShowLooseView();
}

// ---- queries

std::vector<fl::GameObject*> BombRig::ColectChilds(fl::GameObject* obj) const {
    // The list is returned by value: later changes to the group's children do not appear in a list
    // already taken.
    if (!obj) return {};
    return obj->children();
}

// Ids come in child order, not in the order of cutting: with wires 1, 2, 3 as children, cutting 3
// and then 1 gives {1, 3}. Two cut wires sharing an id put it in the list twice.
std::vector<int> BombRig::CollectCuttedWiresIds() const {
    std::vector<int> out;
    for (fl::GameObject* child : ColectChilds(BombWiresGroup.get()))
        if (auto* w = child->getComponent<WireContainer>(); w && w->is_Cuted) out.push_back(w->id);
    return out;
}

// Lists the elements switched on now, not those ever used; ResetActiveElemetsInputs takes an
// element out again.
std::vector<int> BombRig::CollectUsedIntObjects() const {
    std::vector<int> out;
    for (fl::GameObject* child : ColectChilds(BombInteractableObjectsGroup.get()))
        if (auto* e = child->getComponent<ActiveElement>(); e && e->togle) out.push_back(e->id);
    return out;
}

// An empty list can mean that all lids are open or that there are none; HasLid tells a group
// without children apart.
std::vector<int> BombRig::CollectClosedLidsIds() const {
    std::vector<int> out;
    for (fl::GameObject* child : ColectChilds(BombLidsGroup.get()))
        if (auto* l = child->getComponent<LidContainer>(); l && l->is_closed) out.push_back(l->lid_id);
    return out;
}

// The rule pass asks these every frame, so they walk the group in place rather than collect the ids.
bool BombRig::IsCutWire(int id) const {
    return anyChild<WireContainer>(BombWiresGroup.get(), [id](const WireContainer& w) { return w.is_Cuted && w.id == id; });
}
bool BombRig::IsUsed(int id) const {
    return anyChild<ActiveElement>(BombInteractableObjectsGroup.get(), [id](const ActiveElement& e) { return e.togle && e.id == id; });
}
// False both for an open lid and for an id that no lid carries.
bool BombRig::IsLidClosed(int id) const {
    return anyChild<LidContainer>(BombLidsGroup.get(), [id](const LidContainer& l) { return l.is_closed && l.lid_id == id; });
}
bool BombRig::HasLid() const { return BombLidsGroup && BombLidsGroup->childCount() > 0; }
std::vector<fl::GameObject*> BombRig::ColectLeds() const { return ColectChilds(BombLedsGroup.get()); }
std::vector<fl::GameObject*> BombRig::GetLids() const { return ColectChilds(BombLidsGroup.get()); }

// ---- effects on parts
// Some rules switch LEDs and reset elements in every pass, so these walk the group in place as well.

void BombRig::EnableLed(int id) {
    // Every LED with this id is switched, and an id that no LED carries changes nothing.
    eachChild<LedElement>(BombLedsGroup.get(), [id](LedElement& l) { if (l.id == id) l.active = true; });
}

void BombRig::DissableLed(int id) {
    eachChild<LedElement>(BombLedsGroup.get(), [id](LedElement& l) { if (l.id == id) l.active = false; });
}

void BombRig::DissableAllLeds() {
    eachChild<LedElement>(BombLedsGroup.get(), [](LedElement& l) { l.active = false; });
}

// Both bounds are included: 2 to 4 clears elements 2, 3 and 4, and a `from` above `to` clears
// none. IsUsed then answers false for the cleared ids.
void BombRig::ResetActiveElemetsInputs(int from, int to) {
    eachChild<ActiveElement>(BombInteractableObjectsGroup.get(), [from, to](ActiveElement& e) {
        if (e.id >= from && e.id <= to) e.togle = false;
    });
}

void BombRig::UpdateArrow(float input) {
    if (!BombArowElemt) return;
    if (auto* a = BombArowElemt->getComponent<ArrowControler>()) a->input = input;
}

// Only the display's IsOn flag changes; BombTimer keeps counting and refreshDisplay still hands
// over the time.
void BombRig::StopDisplay() {
    if (!BombDisplay) return;
    if (auto* d = BombDisplay->getComponent<DisplayContainer>()) d->IsOn = false;
}

// Halts logic and tap handling without an outcome: lastOutcome is unchanged and no menu view
// opens.
void BombRig::StopBomb() { Pause = true; }
// Starting and stopping leave CustumTimer's value alone, so a restarted timer goes on from where
// it stopped; Init sets it back to 0.
void BombRig::StartCustumeTimer() { RunCustumeTimer = true; }
void BombRig::StopCustumeTimer() { RunCustumeTimer = false; }

// Acts on the director directly and leaves timelinePaused as it is, while update() follows that
// flag. To hold the timeline over several frames, the flag has to be set as well.
void BombRig::PauseTimeline() {
    if (fl::PlayableDirector* d = director.get()) d->pause();
}

void BombRig::ResumeTimeline() {
    if (fl::PlayableDirector* d = director.get()) d->resume();
}

namespace {
// The volume is looked for on the camera's own object. If the camera, the volume, its instance or
// the effect is missing, the call does nothing, so levels without post-processing need no special
// case.
void setDepthOfField(const fl::Ref<fl::Camera>& camera, bool on) {
    fl::Camera* cam = camera.get();
    if (!cam) return;
    fl::PostProcessVolume* volume = cam->gameObject().getComponent<fl::PostProcessVolume>();
    if (!volume || !volume->instance()) return;
    if (auto* dof = volume->instance()->get<fl::DepthOfField>()) dof->active = on;
}
} // namespace

void BombRig::EnableDOF() { setDepthOfField(CameraObject, true); }
void BombRig::DisableDOF() { setDepthOfField(CameraObject, false); }
