/*
 * Shows the level's manual page over the play view and, after a loss, the paragraph its cause
 * points to. The page is loaded in awake and laid out in start, on opening and when the screen
 * size changes. Layout wraps the text by an estimated character width and sets the limit that
 * scrolling is clamped to. The controlled rig is looked up through the menu each time, because the
 * menu can be re-pointed to another rig.
 */
#include "level/ManualView.h"

#include <algorithm>
#include <cmath>

#include "bomb/BombRig.h"
#include "level/InGameMenu.h"

void ManualView::reflect(fl::ClassBuilder<ManualView>& c) {
    c.field("menu", &ManualView::menu)
        .field("pageCanvas", &ManualView::pageCanvas)
        .field("titleText", &ManualView::titleText)
        .field("bodyText", &ManualView::bodyText)
        .field("viewport", &ManualView::viewport)
        .field("openButtons", &ManualView::openButtons)
        .field("hintCanvas", &ManualView::hintCanvas)
        .field("hintText", &ManualView::hintText)
        .field("wheelStep", &ManualView::wheelStep)
        .field("charWidth", &ManualView::charWidth)
        .field("lineHeight", &ManualView::lineHeight)
        .field("isOpen", &ManualView::isOpen)
        .field("scroll", &ManualView::scroll)
        .op("OpenManual", &ManualView::OpenManual)
        .op("CloseManual", &ManualView::CloseManual)
        .op("ScrollManual", &ManualView::ScrollManual);
}
FL_REGISTER_COMPONENT(ManualView);

namespace {

void setCanvasEnabled(const fl::Ref<fl::Canvas>& canvas, bool enabled) {
    if (fl::Canvas* c = canvas.get()) c->setEnabled(enabled);
}

} // namespace

InGameMenu* ManualView::inGameMenu() const {
    fl::GameObject* obj = menu.get();
    return obj ? obj->getComponent<InGameMenu>() : nullptr;
}

void ManualView::awake() {
    // Before any start step, so the bomb is framed around the buttons as they will stay.
    std::string error;
    // There are two kinds of nullopt: an empty `error` is a scene without a page and stays silent,
    // a filled one is a broken page and is reported. `page_` is empty in both, and the methods
    // below test for that.
    page_ = ManualPage::load(world().content(), world().activeScene(), error);
    if (!error.empty()) world().reportError(error + "; the level goes on without its manual page");
    // Greyed out, not hidden, without a page: the HUD keeps one layout whichever levels have pages.
    for (const fl::ObjectRef& button : openButtons)
        if (fl::GameObject* b = button.get()) {
            if (auto* control = b->getComponent<fl::Button>()) control->interactable = page_.has_value();
            // The renderer greys a button's image; its label fades with it.
            if (auto* label = b->getComponent<fl::Text>(); label && !page_) label->color.a *= 0.45f;
        }
}

void ManualView::start() {
    isOpen = false;
    setCanvasEnabled(pageCanvas, false);
    setCanvasEnabled(hintCanvas, false);
    if (page_) {
        if (fl::Text* t = titleText.get()) t->setText(page_->title);
        layout();
    }
}

void ManualView::OpenManual() {
    if (!page_ || isOpen) return;
    isOpen = true;
    scroll = 0.0f;
    setCanvasEnabled(pageCanvas, true);
    if (InGameMenu* m = inGameMenu())
        if (BombRig* r = m->rig()) keptFieldOfView_ = r->CameraFieldOfView;
    // Laid out again because `update` follows screen changes just while the page is open; this
    // also applies the scroll of 0.
    layout();
}

void ManualView::CloseManual() {
    if (!isOpen) return;
    isOpen = false;
    setCanvasEnabled(pageCanvas, false);
}

// Positive units bring lower lines into view. With `maxScroll_` at 200, a scroll of 180 plus 50
// stops at 200.
void ManualView::ScrollManual(float units) {
    scroll = std::clamp(scroll + units, 0.0f, maxScroll_);
    applyScroll();
}

void ManualView::onDrag(const fl::PointerEvent& e) {
    if (!isOpen) return;
    const fl::Canvas* canvas = pageCanvas.get();
    // The drag is divided by the canvas scale to get canvas units: at scale 2, a delta of 30
    // scrolls by 15. A scale of zero or less counts as 1, so there is no division by zero.
    const float scale = canvas ? canvas->scale() : 1.0f;
    // The page follows the finger: moving it up brings the lower lines into view.
    ScrollManual(e.delta.y / (scale > 0.0f ? scale : 1.0f));
}

void ManualView::update() {
    const InGameMenu* m = inGameMenu();
    const BombRig* r = m ? m->rig() : nullptr;
    // The level ended under the page: its win or lose view must show.
    if (isOpen && r && r->lastOutcome != 0) CloseManual();
    if (isOpen) {
        const fl::Input& in = world().input();
        if (in.keyDown("Escape")) CloseManual();
        else if (const float wheel = in.scrollDelta().y; wheel != 0.0f) ScrollManual(-wheel * wheelStep);
        if (isOpen && in.screenSize() != laidOutFor_) layout();
    }
    updateHint();
}

void ManualView::lateUpdate() {
    // The wheel belongs to the page while it is open: the bomb behind keeps its zoom.
    if (!isOpen) return;
    InGameMenu* m = inGameMenu();
    BombRig* r = m ? m->rig() : nullptr;
    // The rigs have ticked by now, so a difference is a zoom made while the page is open. The
    // rig's value and the camera's are both put back, so the two agree.
    if (!r || r->CameraFieldOfView == keptFieldOfView_) return;
    r->CameraFieldOfView = keptFieldOfView_;
    if (fl::Camera* cam = r->CameraObject.get()) cam->fieldOfView = keptFieldOfView_;
}

void ManualView::layout() {
    // Recorded before the early returns, so a scene that lacks a part is not laid out anew each
    // frame.
    laidOutFor_ = world().input().screenSize();
    fl::Text* body = bodyText.get();
    if (!page_ || !body) return;
    fl::RectTransform* bodyRect = body->gameObject().getComponent<fl::RectTransform>();
    const fl::GameObject* view = viewport.get();
    const fl::RectTransform* viewRect = view ? view->getComponent<fl::RectTransform>() : nullptr;
    if (!bodyRect || !viewRect) return;
    const float size = static_cast<float>(std::max(1, body->fontSize));
    const fl::Rect visible = viewRect->localRect();
    // A width of 600 at font size 20 and `charWidth` 0.5 gives 60 columns. The minimum of 8 also
    // keeps a negative width from being cast to `size_t`.
    const auto columns = static_cast<size_t>(std::max(8.0f, std::floor(bodyRect->localRect().width / (size * charWidth))));
    lines_.clear();
    for (size_t i = 0; i < page_->paragraphs.size(); ++i) {
        if (i > 0) lines_.emplace_back();
        for (std::string& line : wrapText(page_->paragraphs[i].text, columns)) lines_.push_back(std::move(line));
    }
    std::string text;
    for (const std::string& line : lines_) text += (text.empty() ? "" : "\n") + line;
    body->setText(std::move(text));
    // One line to spare, for a line the renderer measures wider than the estimate.
    const float height = (static_cast<float>(lines_.size()) + 1.0f) * size * lineHeight;
    bodyRect->setSizeDelta({bodyRect->sizeDelta().x, height});
    // 30 lines at size 20 and `lineHeight` 1.2 need 31 * 24 = 744; in a viewport 400 high that
    // leaves 344 to scroll. Text that fits gives 0. The old scroll is clamped again, since a wider
    // screen can shorten the text.
    maxScroll_ = std::max(0.0f, height - visible.height);
    scroll = std::clamp(scroll, 0.0f, maxScroll_);
    applyScroll();
}

void ManualView::applyScroll() {
    fl::Text* body = bodyText.get();
    if (fl::RectTransform* rt = body ? body->gameObject().getComponent<fl::RectTransform>() : nullptr)
        rt->setAnchoredPosition({rt->anchoredPosition().x, scroll});
}

void ManualView::updateHint() {
    // Shown with the lose view's controls, once the explosion has had its moment.
    const InGameMenu* m = inGameMenu();
    const BombRig* r = m ? m->rig() : nullptr;
    const fl::Canvas* lose = m ? m->looseView.get() : nullptr;
    const fl::GameObject* controls = m ? m->LooseUI.get() : nullptr;
    // Without a `LooseUI` object the lose canvas alone decides. `r` is tested first, so a true
    // result means it can be used below.
    const bool loseShown = r && r->lastOutcome == 2 && lose && lose->enabled() && (!controls || controls->activeInHierarchy());
    if (loseShown == hintShown_) return;
    hintShown_ = loseShown;
    const ManualParagraph* missed = loseShown && page_ ? page_->paragraphForCause(r->explodeCause()) : nullptr;
    if (fl::Text* t = hintText.get()) {
        t->setText(missed ? "From the manual: " + missed->text : std::string());
        if (missed) fitHint(*t);
    }
    setCanvasEnabled(hintCanvas, missed != nullptr);
}

void ManualView::fitHint(fl::Text& text) {
    // The strip behind the line grows with a long paragraph, by the same estimate the page wraps with.
    fl::RectTransform* rt = text.gameObject().getComponent<fl::RectTransform>();
    fl::GameObject* strip = text.gameObject().parent();
    fl::RectTransform* stripRect = strip ? strip->getComponent<fl::RectTransform>() : nullptr;
    if (!rt || !stripRect) return;
    const float size = static_cast<float>(std::max(1, text.fontSize));
    const auto columns = static_cast<size_t>(std::max(8.0f, std::floor(rt->localRect().width / (size * charWidth))));
    // The strip's height beyond the text's is the padding. Strip 100, text 80 and 5 lines of 24
    // need 120 + 20 = 140, so the strip grows by 40. A shorter text leaves the height alone.
    const float padding = stripRect->localRect().height - rt->localRect().height;
    const float lines = static_cast<float>(wrapText(text.text(), columns).size());
    const float needed = lines * size * lineHeight + padding;
    if (needed > stripRect->localRect().height) {
        const float grow = needed - stripRect->localRect().height;
        stripRect->setSizeDelta(stripRect->sizeDelta() + fl::Vec2(0.0f, grow));
    }
}
