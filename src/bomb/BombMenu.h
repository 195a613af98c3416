#pragma once
// The rig's view of its in-level menu: the few calls the rig and the tool panels make of it. The menu
// (level/InGameMenu) implements it; the rig finds it on the scene object "LevelMenu".

#include "platform/Math.h"
#include "platform/Ref.h"

class BombMenu {
public:
    virtual ~BombMenu() = default;

    // The bomb was defused: the win view.
    virtual void ShowWinView() = 0;
    // The bomb went off: the lose view, its controls a little later.
    virtual void ShowLooseView() = 0;
    // The application lost focus during play: the pause view opens, whatever the menu thought it showed.
    virtual void pauseOnFocusLoss() = 0;
    // The HUD canvas size in screen pixels; 0 before the menu has measured it.
    virtual fl::Vec2 canvasSize() const = 0;
    // The object carrying the rig the menu controls (empty when it controls none).
    virtual fl::ObjectRef controlledRigObject() const = 0;
};
