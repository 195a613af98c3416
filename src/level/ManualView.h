#pragma once
// The field manual inside a level: the level's page (content/manual/<scene>.json) opened over the game
// from the play HUD or the pause view, and, after an explosion, one line under the lose view that quotes
// the paragraph the player missed.
//
// It sits on the page's backdrop (a full-screen image that catches the pointer), so a drag anywhere on
// the open page scrolls it, and the bomb behind gets neither taps nor turns. The mouse wheel scrolls it
// too, and the bomb keeps the zoom it had while the page is open. The page never pauses the rig: the
// clock runs on while the player reads. Escape closes it.
//
// The body is one text: the paragraphs wrapped here into lines for the column's width (the renderer's
// own wrapping then has nothing left to break), so its height, and how far it scrolls, is known without
// glyph metrics. Laid out again when it opens and when the screen's size changes.
//
// A level without a page greys out the buttons that open it; a broken page is reported once (file and field)
// and the level goes on as one without a page.

#include <optional>
#include <string>
#include <vector>

#include "level/ManualPage.h"
#include "platform/Engine.h"

class InGameMenu;

class ManualView : public fl::Component, public fl::DragHandler {
public:
    static void reflect(fl::ClassBuilder<ManualView>& c);

    // The object with the level's InGameMenu (its rig and its lose view).
    fl::ObjectRef menu;
    // The canvas of the open page.
    fl::Ref<fl::Canvas> pageCanvas;
    fl::Ref<fl::Text> titleText;
    // The page's paragraphs; its rectangle moves up as the page scrolls.
    fl::Ref<fl::Text> bodyText;
    // The part of the screen the body shows through (below the title bar), canvas units.
    fl::ObjectRef viewport;
    // The buttons that open the page (greyed out when the level has none).
    std::vector<fl::ObjectRef> openButtons;
    // The lose view's line and its canvas.
    fl::Ref<fl::Canvas> hintCanvas;
    fl::Ref<fl::Text> hintText;
    // Canvas units the page moves per unit of wheel scroll.
    float wheelStep = 60.0f;
    // Width of an average character and height of a line, in font sizes, for wrapping the body.
    float charWidth = 0.6f;
    float lineHeight = 1.25f;
    // The page is open.
    bool isOpen = false;
    // How far the body is scrolled up, canvas units (0: its top shows).
    float scroll = 0.0f;

    void OpenManual();
    void CloseManual();
    // Scrolls by `units` canvas units (positive: further down the page), kept within the page.
    void ScrollManual(float units);

    // The level's page, or nullptr when it has none (or a broken one).
    const ManualPage* page() const { return page_ ? &*page_ : nullptr; }
    // How far the page can scroll, canvas units (0 when it fits).
    float maxScroll() const { return maxScroll_; }
    // The body's lines as last laid out.
    const std::vector<std::string>& bodyLines() const { return lines_; }

    void onDrag(const fl::PointerEvent& e) override;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void lateUpdate() override;

private:
    InGameMenu* inGameMenu() const;
    void layout();
    void applyScroll();
    void updateHint();
    void fitHint(fl::Text& text);

    std::optional<ManualPage> page_;
    std::vector<std::string> lines_;
    float maxScroll_ = 0.0f;
    fl::Vec2 laidOutFor_{0.0f};
    // The rig's zoom when the page opened, degrees.
    float keptFieldOfView_ = 0.0f;
    bool hintShown_ = false;
};
