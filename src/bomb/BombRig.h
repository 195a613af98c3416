#pragma once
// The controller of one bomb: it finds its parts and the in-level menu, runs the logic tick (timers,
// countdown display, multimeter reading, the bomb's rule pass) every frame, turns the pointer into camera
// moves and tool actions (its input half, BombInput.h), and ends the level through its two outcomes.

#include <vector>

#include "audio/AudioManager.h"
#include "bomb/BombInput.h"
#include "bomb/BombMenu.h"
#include "platform/Engine.h"

// Why a bomb went off, as the rules see it; the lose view names it.
enum class ExplodeCause { None, TimeUp, WrongWire, TrapElement, BandMissed, WrongAnswer, LidOpened };

// The cause's name: "time_up", "wrong_wire", "trap_element", "band_missed", "wrong_answer", "lid_opened",
// or "" for none.
const char* explodeCauseName(ExplodeCause cause);

class BombRig : public BombInput {
public:
    static void reflect(fl::ClassBuilder<BombRig>& c);

    // --- Configuration and state, in the rig's own order (the input half's are in BombInput.h) ---
    // The training scene: losing focus does not pause there.
    bool IsTraning = false;
    // The rule set (1..20 levels, 1021..1024 training tasks); also part of the share link.
    int BombId = 0;
    // Without a timer the countdown never makes the bomb explode.
    bool BombHasTimer = false;
    // Countdown in seconds; goes on below zero.
    float BombTimer = 0.0f;
    // Makes the AM/FM jamming rule apply.
    bool BombUsesRadioBand = false;
    // Seconds left to jam the bomb's band(s); goes on below zero.
    float JammerActivationWindow = 0.0f;
    // Counts up while RunCustumeTimer is set.
    float CustumTimer = 0.0f;
    bool RunCustumeTimer = false;
    // Seconds between countdown display refreshes.
    float LogisUpdateInterval = 0.0f;
    // The menu on "LevelMenu" (a BombMenu: the InGameMenu), found at start.
    fl::AnyRef IGM;
    // The rig is stopped: no logic tick, no input filter.
    bool Pause = false;
    // Radio bands jammed (toggled by the menu).
    bool freq_wifi = false;
    bool freq_radio = false;
    bool freq_gsm = false;
    // Last multimeter reading.
    float multicet_result = 0.0f;
    // Carries the UI text that shows the reading.
    fl::ObjectRef MulticetOutputElement;
    // Carries the countdown's DisplayContainer; may be empty.
    fl::ObjectRef BombDisplay;
    // Part groups: their direct children are the wires, lids, LEDs and interactive elements.
    fl::ObjectRef BombWiresGroup;
    fl::ObjectRef BombLidsGroup;
    fl::ObjectRef BombLedsGroup;
    fl::ObjectRef BombInteractableObjectsGroup;
    // Carries the gauge's ArrowControler.
    fl::ObjectRef BombArowElemt;
    // Stage of a staged bomb.
    int BombStage = 0;
    // Keypad entry of the keypad bomb.
    std::vector<int> inputs;
    // Seconds since the last display refresh.
    float unupdatedtime = 0.0f;
    // The "AudioManager" object; may stay empty.
    fl::ObjectRef audioManager;
    // The timeline player on "CM vcam1"; may stay empty.
    fl::Ref<fl::PlayableDirector> director;
    // Hold the training timeline.
    bool timelinePaused = false;
    // Training measuring tasks done.
    bool firstMeasured = false;
    bool secondMeasured = false;
    bool thirdMeasured = false;
    // The training is over: one-shot request to go back to the main menu.
    bool trainingFinished = false;
    // The keypad bomb's display object "Display_2".
    fl::ObjectRef display;
    // The statement bomb's label, and whether its statements have started.
    fl::Ref<fl::TextLabel> bomb17Text;
    bool bomb17textswitched = false;
    // The statement bomb's screen "Cube_2", found when its wire is first seen cut.
    fl::ObjectRef bomb17Screen;
    // The keypad bomb's label on "Display_2_text", found once and kept.
    fl::Ref<fl::TextLabel> bomb19Text;
    // The clock bomb's label.
    fl::Ref<fl::TextLabel> bomb15Text;
    // The last outcome called: 0 none yet, 1 defused, 2 exploded (read by the headless runner).
    int lastOutcome = 0;
    // The in-level menu IGM refers to, or nullptr.
    BombMenu* menu() const override { return dynamic_cast<BombMenu*>(IGM.get()); }
    // --- Lifecycle pieces ---
    void Init();
    void InitializeBomb();
    // The logic tick: timers, display refresh, multimeter reading, rule pass.
    void LogicsUpdate(bool forced_update);
    // One pass of the rules of bomb `id`.
    void DefuseAlgorithm(int id);

    // --- Outcomes ---
    void BombDefused();
    // BombDefused, unless the bomb has exploded since it was scheduled.
    void DelayedDefusal();
    // DelayedDefusal after `seconds` of game time.
    void defuseAfter(float seconds) { invoke("DelayedDefusal", seconds); }
    void BombExplode();
    // BombExplode, naming why; the first explosion's cause is the one kept.
    void explodeBecause(ExplodeCause cause);
    // Why the bomb went off first: one of the names of explodeCauseName, "" before any explosion (or
    // after one that named no cause).
    const char* explodeCause() const;
    ExplodeCause explodeCauseKind() const { return explodeCause_; }

    // --- Queries (the group's children as they are now, in child order) ---
    std::vector<fl::GameObject*> ColectChilds(fl::GameObject* obj) const;
    std::vector<int> CollectCuttedWiresIds() const;
    std::vector<int> CollectUsedIntObjects() const;
    std::vector<int> CollectClosedLidsIds() const;
    bool IsCutWire(int id) const;
    bool IsUsed(int id) const;
    bool IsLidClosed(int id) const;
    bool HasLid() const;
    std::vector<fl::GameObject*> ColectLeds() const;
    std::vector<fl::GameObject*> GetLids() const;

    // --- Effects on parts ---
    void EnableLed(int id);
    void DissableLed(int id);
    void DissableAllLeds();
    // Clears the used flag of elements with from <= id <= to.
    void ResetActiveElemetsInputs(int from, int to);
    void UpdateArrow(float input);
    void StopDisplay();
    void StopBomb();
    void StartCustumeTimer();
    void StopCustumeTimer();
    void PauseTimeline();
    void ResumeTimeline();
    void EnableDOF();
    void DisableDOF();

protected:
    void start() override;
    void update() override;
    void onApplicationFocus(bool focus) override;
    // Plays `sound` when the audio manager is present.
    void playSound(AudioManager::Sound sound) const override { AudioManager::play(audioManager, sound); }

private:
    void refreshDisplay();
    void showDefusal();

    ExplodeCause explodeCause_ = ExplodeCause::None;
};
