/*
 * Runs the in-level screen: it switches between the HUD, pause, win and lose views, passes tool,
 * band and pause choices on to the controlled bomb rig, and brings the display back in line with
 * that rig in each late update. The rig holds the real state; bandsShown_, readingShown_ and
 * readingRig_ only remember what was last displayed. Methods reach the rig through rig(), so a new
 * GameControllerRig takes effect at the next call. start() has to come first, since InitUI() fills
 * the view list that ShowCanvas() indexes and the later lookups supply what followRig() draws on.
 */
#include "level/InGameMenu.h"

#include <algorithm>

#include <fmt/format.h>

#include "bomb/BombRig.h"
#include "bomb/rules/RuleVocabulary.h"
#include "platform/TextLabel.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"
#include "share/GameShare.h"
#include "tools/Jammer.h"
#include "tools/Multimeter.h"

void InGameMenu::reflect(fl::ClassBuilder<InGameMenu>& c) {
    c.field("in_game_ui", &InGameMenu::in_game_ui)
        .field("pause_menu", &InGameMenu::pause_menu)
        .field("multi_meter_canvas", &InGameMenu::multi_meter_canvas)
        .field("jamer_canvas", &InGameMenu::jamer_canvas)
        .field("winView", &InGameMenu::winView)
        .field("looseView", &InGameMenu::looseView)
        .field("LooseUI", &InGameMenu::LooseUI)
        .field("GameControllerRig", &InGameMenu::GameControllerRig)
        .field("ToolButtonWireCutter", &InGameMenu::ToolButtonWireCutter)
        .field("ToolButtonMultimeter", &InGameMenu::ToolButtonMultimeter)
        .field("ToolButtonJammer", &InGameMenu::ToolButtonJammer)
        .field("ToolButtonScrewDriver", &InGameMenu::ToolButtonScrewDriver)
        .field("scren_resolution_x", &InGameMenu::scren_resolution_x)
        .field("scren_resolution_y", &InGameMenu::scren_resolution_y)
        .field("paused", &InGameMenu::paused)
        .field("was_paused", &InGameMenu::was_paused)
        .field("ActiveColor", &InGameMenu::ActiveColor)
        .field("InActiveColor", &InGameMenu::InActiveColor)
        .field("fm_inactive", &InGameMenu::fm_inactive)
        .field("fm_active", &InGameMenu::fm_active)
        .field("wifi_inactive", &InGameMenu::wifi_inactive)
        .field("wifi_active", &InGameMenu::wifi_active)
        .field("lte_inactive", &InGameMenu::lte_inactive)
        .field("lte_active", &InGameMenu::lte_active)
        .field("bomb1", &InGameMenu::bomb1)
        .field("bomb2", &InGameMenu::bomb2)
        .field("bomb3", &InGameMenu::bomb3)
        .field("bomb4", &InGameMenu::bomb4)
        .field("causeLine", &InGameMenu::causeLine)
        .field("causeTimeUp", &InGameMenu::causeTimeUp)
        .field("causeWrongWire", &InGameMenu::causeWrongWire)
        .field("causeTrapElement", &InGameMenu::causeTrapElement)
        .field("causeBandMissed", &InGameMenu::causeBandMissed)
        .field("causeWrongAnswer", &InGameMenu::causeWrongAnswer)
        .field("causeLidOpened", &InGameMenu::causeLidOpened)
        .field("timeLeftLine", &InGameMenu::timeLeftLine)
        .field("blastEffect", &InGameMenu::blastEffect)
        .field("timeLeftText", &InGameMenu::timeLeftText)
        .op("ChangeTool", &InGameMenu::ChangeTool)
        .op("JamerGSM", &InGameMenu::JamerGSM)
        .op("JamerRadio", &InGameMenu::JamerRadio)
        .op("JamerWifi", &InGameMenu::JamerWifi)
        .op("PauseGame", &InGameMenu::PauseGame)
        .op("ShowWinView", &InGameMenu::ShowWinView)
        .op("ShowLooseView", &InGameMenu::ShowLooseView)
        .op("showLooseUI", &InGameMenu::showLooseUI)
        .op("GoToMainMenu", &InGameMenu::GoToMainMenu)
        .op("ReplayLevel", &InGameMenu::ReplayLevel)
        .op("StartNextLevel", &InGameMenu::StartNextLevel)
        .op("skipTraining", &InGameMenu::skipTraining)
        .op("ScaleUI", &InGameMenu::ScaleUI)
        .op("InitUI", &InGameMenu::InitUI)
        .op("ShowCanvas", &InGameMenu::ShowCanvas)
        .op("getLinkForLevel", &InGameMenu::getLinkForLevel)
        .op("ShareOnFacebook", &InGameMenu::ShareOnFacebook);
}
FL_REGISTER_COMPONENT(InGameMenu);

namespace {

// An unset canvas is skipped, so callers can pass each panel field without testing it.
void setCanvasEnabled(const fl::Ref<fl::Canvas>& canvas, bool enabled) {
    if (fl::Canvas* c = canvas.get()) c->setEnabled(enabled);
}

// A button that is unset or has no Image is passed over without a report.
void tint(const fl::ObjectRef& button, const fl::Color& color) {
    if (fl::GameObject* obj = button.get())
        if (auto* image = obj->getComponent<fl::Image>()) image->color = color;
}

fl::Image* imageOf(fl::World& world, const char* name) {
    fl::GameObject* obj = world.find(name);
    return obj ? obj->getComponent<fl::Image>() : nullptr;
}

} // namespace

// Nothing is cached, so a re-pointed GameControllerRig counts from the next call on. The result is
// null when the object is gone or carries no BombRig, and callers have to test for that.
BombRig* InGameMenu::rig() const {
    fl::GameObject* obj = GameControllerRig.get();
    return obj ? obj->getComponent<BombRig>() : nullptr;
}

void InGameMenu::start() {
    // Comes before ChangeTool() because it closes both tool panels; the other way round, the panel
    // of the starting tool would be shut again.
    InitUI();
    paused = false;
    was_paused = false;
    // The audio manager is optional: without it the menu is silent.
    fl::GameObject* manager = world().find("AudioManager");
    // Keeps the object, not its component, and only when the component is there; skipTraining()
    // fetches the component from it again.
    if (manager && manager->getComponent<AudioManager>()) audioManager = manager;
    // Buttons, sound and panels follow the tool the rig starts with.
    if (BombRig* r = rig()) ChangeTool(r->ToolsMode);
    // These object names are the ones toggleBand() reports when a button image is missing, so the
    // two places have to agree.
    fm_am_button = imageOf(world(), "FM/AM");
    wifi_button = imageOf(world(), "Wifi");
    lte_button = imageOf(world(), "LTE");
    if (fl::Canvas* c = jamer_canvas.get()) jammer_ = c->gameObject().getComponentInChildren<Jammer>();
    if (fl::Canvas* c = multi_meter_canvas.get()) multimeter_ = c->gameObject().getComponentInChildren<Multimeter>();
    // The bombs sit at the top of the scene; the controlled one may be elsewhere.
    rigs_.clear();
    for (fl::GameObject* root : world().roots())
        if (auto* r = root->getComponent<BombRig>()) rigs_.emplace_back(r);
    BombRig* controlled = rig();
    // Added only when the scan of the roots did not find it, so the controlled rig is not listed
    // twice.
    if (controlled && std::none_of(rigs_.begin(), rigs_.end(), [controlled](const fl::Ref<BombRig>& x) { return x.get() == controlled; }))
        rigs_.emplace_back(controlled);
    // Both result lines stay hidden until ShowLooseView() or ShowWinView() decides whether there
    // is something to say.
    if (fl::Text* t = causeLine.get()) t->gameObject().setActive(false);
    if (fl::Text* t = timeLeftLine.get()) t->gameObject().setActive(false);
}

// Each flag is a one-shot request. With bomb1 and bomb3 both set, the menu is pointed at "Bomb1",
// then at "Bomb3", and both flags are cleared in the same pass.
void InGameMenu::update() {
    // In order, so the highest flag set in one frame wins.
    repoint(bomb1, "Bomb1");
    repoint(bomb2, "Bomb2");
    repoint(bomb3, "Bomb3");
    repoint(bomb4, "Bomb4");
}

// Comes after update(), so a rig chosen there by repoint() is already followed in the same frame.
void InGameMenu::lateUpdate() { followRig(); }

// Compares the rig with what was last shown instead of waiting to be told. A change of rig
// therefore needs no special case for the bands: the new rig's values either match the display or
// are redrawn.
void InGameMenu::followRig() {
    BombRig* r = rig();
    // Band buttons and lamps: only a band that differs is redrawn, so untouched lamps keep their tint.
    const std::array<bool, 3> bands = r ? std::array<bool, 3>{r->freq_gsm, r->freq_radio, r->freq_wifi} : bandsShown_;
    // Without a rig the array is a copy of bandsShown_, so nothing differs and the buttons stay as
    // they are. Going from a rig with only GSM on to one with only radio on redraws bands 0 and 1
    // and leaves band 2 alone.
    for (size_t band = 0; band < bands.size(); ++band)
        if (bands[band] != bandsShown_[band]) showBand(static_cast<int>(band), bands[band]);
    if (Jammer* j = jammer_.get(); j && r) j->showBands(r->freq_gsm, r->freq_radio, r->freq_wifi);
    // The multimeter shows each new reading of the controlled rig, and its reading when it takes over.
    if (Multimeter* m = multimeter_.get(); m && r && (readingRig_.get() != r || r->multicet_result != readingShown_)) {
        // The rig is remembered along with the value: if one rig reads 9 and the next one reads 9
        // too, the new rig still counts as a new reading.
        m->voltage = r->multicet_result;
        readingShown_ = r->multicet_result;
        readingRig_ = fl::Ref<BombRig>(r);
    }
    // A rig's readout label reads only while the player holds the multimeter on that rig (the rig writes
    // it then); any other readout is blanked, not hidden, so the bomb's framing keeps its place. Rigs may
    // share one label.
    fl::GameObject* readout = r && r->tool() == Tool::Multimeter ? r->MulticetOutputElement.get() : nullptr;
    // The readout in use is recognised by its pointer, so a label shared with another rig is not
    // wiped while the multimeter is held. Labels that are already empty are not written again.
    auto blank = [readout](fl::GameObject* label) {
        if (!label || label == readout) return;
        if (auto* t = label->getComponent<fl::Text>(); t && !t->text().empty()) t->setText("");
        else if (auto* l = label->getComponent<fl::TextLabel>(); l && !l->text.empty()) l->setText("");
    };
    for (const fl::Ref<BombRig>& each : rigs_)
        if (BombRig* other = each.get()) blank(other->MulticetOutputElement.get());
    // The list is built once in start(), so a rig that became the controlled one later may not be
    // in it; this call covers that case.
    if (r) blank(r->MulticetOutputElement.get());
}

// Band numbers are 0 for GSM, 1 for radio and 2 for wifi. The array in followRig() and the numbers
// passed by the three Jamer methods use the same order, so a change of one needs a change of all.
void InGameMenu::showBand(int band, bool on) {
    // Recorded before the image is looked for, so a missing button does not make followRig() try
    // again in each frame. The number is used as an index unchecked and must be 0 to 2.
    bandsShown_[static_cast<size_t>(band)] = on;
    const fl::Ref<fl::Image>* button = nullptr;
    const fl::AssetPath* sprite = nullptr;
    switch (band) {
    case 0: button = &lte_button, sprite = on ? &lte_active : &lte_inactive; break;
    case 1: button = &fm_am_button, sprite = on ? &fm_active : &fm_inactive; break;
    default: button = &wifi_button, sprite = on ? &wifi_active : &wifi_inactive; break;
    }
    if (fl::Image* image = button->get()) image->setOverrideSprite(*sprite);
}

// The flag is cleared whether or not the object is found, so a missing bomb is reported once for
// each request. In that case the menu does not fall back to the former bomb: GameControllerRig is
// left empty.
void InGameMenu::repoint(bool& flag, const char* name) {
    if (!flag) return;
    GameControllerRig = world().find(name);
    flag = false;
    if (!GameControllerRig) reportMissing("GameControllerRig", std::string("no object \"") + name + "\" to follow; the menu controls no bomb");
}

void InGameMenu::InitUI() {
    // The order gives the ids used with ShowCanvas(): 0 is the HUD, 1 the pause menu, 2 the win
    // view and 3 the lose view. Moving an entry changes what those calls open.
    canvas_array = {in_game_ui, pause_menu, winView, looseView};
    tools_canvast_array = {multi_meter_canvas, jamer_canvas};
    // ShowCanvas() leaves tool panels alone, so they have to be closed here.
    for (const auto& panel : tools_canvast_array) setCanvasEnabled(panel, false);
    ShowCanvas(0);
    // Without a HUD canvas the two resolution fields keep the values they had.
    if (fl::Canvas* hud = in_game_ui.get()) {
        const fl::Rect r = hud->pixelRect();
        scren_resolution_x = r.width;
        scren_resolution_y = r.height;
    }
}

void InGameMenu::ShowCanvas(int id) {
    // Only the views: an open tool panel stays as it is.
    for (const auto& view : canvas_array) setCanvasEnabled(view, false);
    // An id outside the list, such as -1 or 4, is not an error: it leaves all the views hidden.
    if (id >= 0 && static_cast<size_t>(id) < canvas_array.size())
        setCanvasEnabled(canvas_array[static_cast<size_t>(id)], true);
}

// Sets sound, button tints, the rig's tool and the open panel together, so that they agree. Both
// start() and the tool buttons' operation come through here.
void InGameMenu::ChangeTool(int tool) {
    const Tool chosen = static_cast<Tool>(tool);
    // A number outside the range makes no sound and leaves the tints as they were; the steps after
    // this block still run.
    if (tool >= static_cast<int>(Tool::WireCutter) && tool <= static_cast<int>(Tool::ScrewDriver)) {
        static constexpr AudioManager::Sound kSounds[4] = {
            &AudioManager::playWirecuttersDraw, &AudioManager::playMultimeterDraw, &AudioManager::playJammerDraw,
            &AudioManager::playScrwdriverDraw};
        // Indexed by the plain tool number, so the entries of kSounds must stay in the order of
        // the Tool values.
        playSound(kSounds[tool]);
        // All four buttons are tinted at each change, which takes the highlight off the previous
        // tool without having to remember it.
        tint(ToolButtonWireCutter, chosen == Tool::WireCutter ? ActiveColor : InActiveColor);
        tint(ToolButtonScrewDriver, chosen == Tool::ScrewDriver ? ActiveColor : InActiveColor);
        tint(ToolButtonMultimeter, chosen == Tool::Multimeter ? ActiveColor : InActiveColor);
        tint(ToolButtonJammer, chosen == Tool::Jammer ? ActiveColor : InActiveColor);
    }
    // Stored even when it names no tool: the rig then acts with none.
    if (BombRig* r = rig()) r->ToolsMode = tool;
    // Closing both first means at most one panel is open afterwards, and none for the wire cutter,
    // the screwdriver or a number that names no tool.
    setCanvasEnabled(multi_meter_canvas, false);
    setCanvasEnabled(jamer_canvas, false);
    if (chosen == Tool::Multimeter) setCanvasEnabled(multi_meter_canvas, true);
    if (chosen == Tool::Jammer) setCanvasEnabled(jamer_canvas, true);
}

void InGameMenu::reportMissing(const char* field, const std::string& what) {
    world().reportError("scenes/" + world().activeScene() + ".json: " + fl::describe(*this) + ": " + field + ": " + what);
}

// `flag` refers to the rig's own field, so the rig is switched at once. showBand() records the
// same value in bandsShown_, so followRig() finds no difference later and does not draw the button
// twice.
void InGameMenu::toggleBand(bool& flag, int band, const fl::Ref<fl::Image>& button, const char* name) {
    flag = !flag;
    if (!button) reportMissing(name, std::string("no object \"") + name + "\" with an Image; the band is switched but its button shows nothing");
    showBand(band, flag);
    playSound(flag ? &AudioManager::playJammerKnobOn : &AudioManager::playJammerKnobOff);
}

// Here, as in the two methods below, a press without a controlled rig does nothing, not even a
// click.
void InGameMenu::JamerGSM() {
    if (BombRig* r = rig()) toggleBand(r->freq_gsm, 0, lte_button, "LTE");
}

void InGameMenu::JamerRadio() {
    if (BombRig* r = rig()) toggleBand(r->freq_radio, 1, fm_am_button, "FM/AM");
}

void InGameMenu::JamerWifi() {
    if (BombRig* r = rig()) toggleBand(r->freq_wifi, 2, wifi_button, "Wifi");
}

// With a running rig and was_paused false, the first call opens the pause view and sets the rig's
// Pause; the second returns to the HUD and clears it.
void InGameMenu::PauseGame() {
    playSound(&AudioManager::playGeneralSelect);
    const bool wasOpen = paused;
    paused = !paused;
    BombRig* r = rig();
    // A rig stopped by something else stays stopped when the menu resumes.
    if (!wasOpen && r && r->Pause && !was_paused) was_paused = true;
    // Done before the test for a rig, so the pause view opens and closes even when no bomb is
    // controlled.
    ShowCanvas(paused ? 1 : 0);
    if (!r) return;
    if (r->Pause) {
        if (!was_paused) r->Pause = false;
    } else if (paused) {
        r->Pause = true;
    }
}

void InGameMenu::pauseOnFocusLoss() {
    // A stale open flag would make the pause below close the view instead.
    paused = false;
    PauseGame();
}

void InGameMenu::ShowWinView() {
    ShowCanvas(2);
    if (fl::Text* line = timeLeftLine.get()) {
        const BombRig* r = rig();
        const bool timed = r && r->BombHasTimer;
        // Set both ways, so a bomb without a timer shows no line at all instead of an empty time.
        line->gameObject().setActive(timed);
        if (timed) {
            // Whole seconds, as the countdown display counts them; a defusal at the last moment reads 0:00.
            const int left = std::max(0, wholeSeconds(r->BombTimer));
            // For 125 seconds left this gives 125 / 60 = 2 and 125 % 60 = 5, shown as "2:05".
            // timeLeftText goes directly in front, so a space between the two has to be part of
            // that text.
            line->setText(fmt::format("{}{}:{:02}", timeLeftText, left / 60, left % 60));
        }
    }
}

const std::string& InGameMenu::causeText(ExplodeCause cause) const {
    // Static because the method returns a reference; a local string would be gone by the time the
    // caller reads it.
    static const std::string none;
    switch (cause) {
    case ExplodeCause::None: return none;
    case ExplodeCause::TimeUp: return causeTimeUp;
    case ExplodeCause::WrongWire: return causeWrongWire;
    case ExplodeCause::TrapElement: return causeTrapElement;
    case ExplodeCause::BandMissed: return causeBandMissed;
    case ExplodeCause::WrongAnswer: return causeWrongAnswer;
    case ExplodeCause::LidOpened: return causeLidOpened;
    }
    // Reached only by a value that matches none of the listed causes.
    return none;
}

// Each part of the explosion is optional: a missing video is reported, a missing effect is
// skipped, and the lose view opens in either case.
void InGameMenu::ShowLooseView() {
    fl::GameObject* explosion = world().find("Explosion");
    auto* video = explosion ? explosion->getComponent<fl::VideoPlayer>() : nullptr;
    if (video) video->play();
    else reportMissing("Explosion", explosion ? "the object has no VideoPlayer; the explosion is not shown"
                                              : "no object \"Explosion\"; the explosion is not shown");
    if (BlastEffect* blast = blastEffect.get()) {
        // Over the bomb: the rig's turning pivot is its centre.
        const BombRig* r = rig();
        // A rig without a CameraRotate gives its own position instead. With no rig there is no
        // position to pass, and the effect is started through Play().
        const fl::GameObject* at = r ? (r->CameraRotate ? r->CameraRotate.get() : &r->gameObject()) : nullptr;
        if (at) blast->playAt(at->transform().position());
        else blast->Play();
    }
    ShowCanvas(3);
    if (fl::Text* line = causeLine.get()) {
        const BombRig* r = rig();
        const std::string& text = causeText(r ? r->explodeCauseKind() : ExplodeCause::None);
        // Hides the line both when there is no cause and when the text for that cause was left
        // empty.
        line->gameObject().setActive(!text.empty());
        if (!text.empty()) line->setText(text);
    }
    // The controls wait for the explosion to play a while.
    invoke("showLooseUI", 2.0f);
}

// ShowLooseView() asks for this by the string "showLooseUI", which is also the name given in
// reflect(); a rename has to keep the two the same.
void InGameMenu::showLooseUI() {
    if (fl::GameObject* ui = LooseUI.get()) ui->setActive(true);
}

void InGameMenu::GoToMainMenu() {
    playSound(&AudioManager::playGeneralSelect);
    progression::loadScene(world(), progression::kMainMenu);
}

void InGameMenu::ReplayLevel() {
    playSound(&AudioManager::playGeneralSelect);
    // Loading the active scene by its own name is what restarts the level.
    progression::loadScene(world(), world().activeScene());
}

void InGameMenu::StartNextLevel() {
    playSound(&AudioManager::playGeneralSelect);
    // The choice rests on the saved preferences, not on the scene that is open now.
    progression::loadScene(world(), progression::nextLevelRule(world().prefs()));
}

void InGameMenu::skipTraining() {
    // The training lowered the music; give the player's own volume back.
    fl::Preferences& prefs = world().prefs();
    // The key is tested first: without a stored volume the music keeps its present level instead
    // of taking whatever getFloat() gives for an absent key.
    if (prefs.hasKey(progression::kMusicVolume) && audioManager) {
        const float volume = prefs.getFloat(progression::kMusicVolume);
        if (const AudioManager* manager = audioManager->getComponent<AudioManager>())
            if (fl::AudioSource* source = manager->musicSource.get()) source->volume = volume;
    }
    progression::loadScene(world(), progression::levelScene(1));
}

// Missing objects and objects without a RectTransform are skipped, so ScaleUI() can pass unset
// buttons as they are.
void InGameMenu::UIElementSizeSet(fl::GameObject* obj, float width, float height) {
    if (!obj) return;
    if (auto* rect = obj->getComponent<fl::RectTransform>()) rect->setSizeDelta({width, height});
}

void InGameMenu::UIElementSetPosition(fl::GameObject* obj, float x, float y, float /*z*/) {
    // On a screen-space canvas the world position is the rectangle's pivot in screen pixels.
    if (!obj) return;
    if (auto* rect = obj->getComponent<fl::RectTransform>()) rect->setPosition({x, y});
}

// Lays the four tool buttons out as squares in a column along the right edge, each a quarter of
// the HUD's height. For 1920 x 1080 the side is 270, x is 1920 - 135 = 1785, and the y positions
// are 945, 675, 405 and 135, so the column fills the height exactly. The half-side offsets suppose
// buttons whose pivot is at their centre.
void InGameMenu::ScaleUI() {
    // Read afresh, because the window may have changed since InitUI(); without a HUD the last
    // stored size is used.
    if (fl::Canvas* hud = in_game_ui.get()) {
        const fl::Rect r = hud->pixelRect();
        scren_resolution_x = r.width;
        scren_resolution_y = r.height;
    }
    const float w = scren_resolution_x;
    const float h = scren_resolution_y;
    const float s = h * 0.25f;
    UIElementSizeSet(ToolButtonWireCutter.get(), s, s);
    UIElementSizeSet(ToolButtonMultimeter.get(), s, s);
    UIElementSizeSet(ToolButtonJammer.get(), s, s);
    UIElementSizeSet(ToolButtonScrewDriver.get(), s, s);
    const float x = w - s * 0.5f;
    const float y0 = h - s * 0.5f;
    UIElementSetPosition(ToolButtonWireCutter.get(), x, y0, 0.0f);
    UIElementSetPosition(ToolButtonMultimeter.get(), x, y0 - s, 0.0f);
    UIElementSetPosition(ToolButtonJammer.get(), x, y0 - 2.0f * s, 0.0f);
    UIElementSetPosition(ToolButtonScrewDriver.get(), x, y0 - 3.0f * s, 0.0f);
}

// Without a rig the link is made for bomb id 0. An empty link is not logged but is still returned,
// and ShareOnFacebook() hands it on unchanged.
std::string InGameMenu::getLinkForLevel() {
    const BombRig* r = rig();
    const int bombId = r ? r->BombId : 0;
    const std::string link = fl::shareLinkFromSettings(world(), "index.php/bombshare", bombId);
    if (!link.empty()) fl::Log::value("Sharing link:", link);
    return link;
}

void InGameMenu::ShareOnFacebook() {
    // The dialog may close after the level is gone, so the answer must not need this menu alive.
    gameshare::shareLink(world(), getLinkForLevel(), &InGameMenu::ShareCallback);
}

// The outcome is only logged; nothing in the menu depends on the answer.
void InGameMenu::ShareCallback(const fl::ShareResult& result) {
    gameshare::logResult(result);
}
