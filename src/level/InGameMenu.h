#pragma once
// The level's on-screen layer: one of four views (play HUD, pause, win, lose), the tool buttons with
// their panels, the jammer's band buttons, and the ways out of the level. The selected tool, the band
// flags and the pause flag live on the controlled bomb rig; the menu only keeps their appearance.

#include <array>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "bomb/BombMenu.h"
#include "presentation/BlastEffect.h"
#include "platform/Engine.h"

class BombRig;
enum class ExplodeCause;
class Jammer;
class Multimeter;

class InGameMenu : public fl::Component, public BombMenu {
public:
    static void reflect(fl::ClassBuilder<InGameMenu>& c);

    // Views: 0 play HUD, 1 pause, 2 win, 3 lose.
    fl::Ref<fl::Canvas> in_game_ui;
    fl::Ref<fl::Canvas> pause_menu;
    // Tool panels, shown with their tool.
    fl::Ref<fl::Canvas> multi_meter_canvas;
    fl::Ref<fl::Canvas> jamer_canvas;
    fl::Ref<fl::Canvas> winView;
    fl::Ref<fl::Canvas> looseView;
    // The lose view's controls, shown a little after the explosion starts.
    fl::ObjectRef LooseUI;
    // The object carrying the controlled rig; re-pointed by the bomb flags.
    fl::ObjectRef GameControllerRig;
    fl::ObjectRef ToolButtonWireCutter;
    fl::ObjectRef ToolButtonMultimeter;
    fl::ObjectRef ToolButtonJammer;
    fl::ObjectRef ToolButtonScrewDriver;
    // HUD canvas size in screen pixels; the rig's navigation reads it.
    float scren_resolution_x = 0.0f;
    float scren_resolution_y = 0.0f;
    // The pause view is open (the rig clears it on focus loss before pausing).
    bool paused = false;
    // The rig was already stopped by something else when the pause view opened.
    bool was_paused = false;
    fl::Color ActiveColor{0.0f};
    fl::Color InActiveColor{0.0f};
    fl::AssetPath fm_inactive, fm_active;
    fl::AssetPath wifi_inactive, wifi_active;
    fl::AssetPath lte_inactive, lte_active;
    // One-shot requests, set by the scene, to control "Bomb1".."Bomb4" instead.
    bool bomb1 = false, bomb2 = false, bomb3 = false, bomb4 = false;
    // Images of "FM/AM", "Wifi" and "LTE", found at start.
    fl::Ref<fl::Image> fm_am_button;
    fl::Ref<fl::Image> wifi_button;
    fl::Ref<fl::Image> lte_button;
    // The "AudioManager" object, or empty when the scene runs without one.
    fl::ObjectRef audioManager;
    std::array<fl::Ref<fl::Canvas>, 4> canvas_array;
    std::array<fl::Ref<fl::Canvas>, 2> tools_canvast_array;
    // The lose view's line saying why the bomb went off, and its text for each cause (empty: no line).
    fl::Ref<fl::Text> causeLine;
    std::string causeTimeUp;
    std::string causeWrongWire;
    std::string causeTrapElement;
    std::string causeBandMissed;
    std::string causeWrongAnswer;
    std::string causeLidOpened;
    // The win view's line with the countdown left at the defusal, after `timeLeftText`; hidden for a bomb
    // without a timer.
    fl::Ref<fl::Text> timeLeftLine;
    // The drawn blast played over the bomb when the lose view opens; may be empty.
    fl::Ref<BlastEffect> blastEffect;
    std::string timeLeftText;

    void ChangeTool(int tool);
    void JamerGSM();
    void JamerRadio();
    void JamerWifi();
    void PauseGame();
    void ShowWinView() override;
    void ShowLooseView() override;
    void showLooseUI();
    void GoToMainMenu();
    void ReplayLevel();
    void StartNextLevel();
    void skipTraining();
    void ScaleUI();
    void InitUI();
    void ShowCanvas(int id);
    void UIElementSizeSet(fl::GameObject* obj, float width, float height);
    void UIElementSetPosition(fl::GameObject* obj, float x, float y, float z);
    // The share link of the level's bomb; logs "Sharing link:" with it.
    std::string getLinkForLevel();
    void ShareOnFacebook();

    // The rig on GameControllerRig, or nullptr.
    BombRig* rig() const;

    // What the rig and the tool panels ask of the menu (BombMenu).
    void pauseOnFocusLoss() override;
    fl::Vec2 canvasSize() const override { return {scren_resolution_x, scren_resolution_y}; }
    fl::ObjectRef controlledRigObject() const override { return GameControllerRig; }

protected:
    void start() override;
    void update() override;
    // After the rigs' tick: the panels and the readout follow the controlled rig.
    void lateUpdate() override;

private:
    // Only logs the outcome, so it is safe when the dialog closes after the menu is gone.
    static void ShareCallback(const fl::ShareResult& result);
    void playSound(AudioManager::Sound sound) const { AudioManager::play(audioManager, sound); }
    // Flips one band flag and shows it on its button.
    // `name` is the button's scene object, for the error when the scene lacks it.
    void toggleBand(bool& flag, int band, const fl::Ref<fl::Image>& button, const char* name);
    // One error line for a scene object the menu needs and the scene lacks.
    void reportMissing(const char* field, const std::string& what);
    void repoint(bool& flag, const char* name);
    // The band buttons, the jammer's lamps, the multimeter's display and the rigs' readout labels show the
    // state of the controlled rig.
    void followRig();
    void showBand(int band, bool on);
    // The text of the lose view's line for a cause.
    const std::string& causeText(ExplodeCause cause) const;

    // What the band buttons show (GSM, AM/FM, WiFi); the scene starts them off.
    std::array<bool, 3> bandsShown_{false, false, false};
    // The panels on the tool canvases, found at start.
    fl::Ref<Jammer> jammer_;
    fl::Ref<Multimeter> multimeter_;
    // The reading last handed to the multimeter, and for which rig.
    float readingShown_ = 0.0f;
    fl::Ref<BombRig> readingRig_;
    // The scene's rigs, whose readout labels show only for the controlled rig with the multimeter.
    std::vector<fl::Ref<BombRig>> rigs_;
};
