/*
 * Lays out controls inside canvases and turns pointer input into clicks, slider changes and drags.
 * Rectangles are computed on demand in canvas units, each from its parent's, and become screen
 * pixels through the canvas scale. UIEvents gathers the active objects under a canvas, sorted back
 * to front, and follows one press from down to release in press_. Buttons and sliders resolve
 * paired targets and call strings into bindings, which a click or a value change then runs. The
 * lookups at the end share the hit test with real presses.
 */
#include "platform/UI.h"

#include <algorithm>
#include <filesystem>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ValueCodec.h"

namespace fl {

// ---------------------------------------------------------------- Canvas

void Canvas::reflect(ClassBuilder<Canvas>& c) {
    c.field("sortingOrder", &Canvas::sortingOrder)
        .field("scaleFactor", &Canvas::scaleFactor)
        .field("referenceHeight", &Canvas::referenceHeight)
        .field("matchShortSide", &Canvas::matchShortSide);
}

// Screen pixels per canvas unit. With referenceHeight 720, a 1920 by 1080 screen gives 1080 / 720
// = 1.5. Turned to 1080 by 1920, matchShortSide keeps 1.5, while without it the height gives about
// 2.67.
float Canvas::scale() const {
    if (referenceHeight > 0.0f) {
        const Vec2 screen = world().input().screenSize();
        const float side = matchShortSide ? std::min(screen.x, screen.y) : screen.y;
        if (side > 0.0f) return side / referenceHeight;
    }
    // The fallback has to stay above zero, because unitRect and RectTransform::setPosition divide
    // by the scale.
    return scaleFactor > 0.0f ? scaleFactor : 1.0f;
}
FL_REGISTER_COMPONENT(Canvas);

// The result is dropped: the request matters only for its effect on the world's services.
void Canvas::awake() { world().service<UIEvents>(); }

Rect Canvas::pixelRect() const {
    const Vec2 screen = world().input().screenSize();
    return {0.0f, 0.0f, screen.x, screen.y};
}

// The screen measured in canvas units, which is the space children are laid out in: 1920 by 1080
// pixels at scale 1.5 is 1280 by 720.
Rect Canvas::unitRect() const {
    const Vec2 screen = world().input().screenSize() / scale();
    return {0.0f, 0.0f, screen.x, screen.y};
}

// ---------------------------------------------------------------- RectTransform

namespace {

// The five placement fields of a class that keeps a RectTransform::Placement at `member`.
template <typename T>
void placementFields(ClassBuilder<T>& c, RectTransform::Placement T::*member) {
    using P = RectTransform::Placement;
    // Both layout classes register the same field names, so a portrait placement is written just
    // like the ordinary one.
    c.field("anchorMin", member, &P::anchorMin)
        .field("anchorMax", member, &P::anchorMax)
        .field("pivot", member, &P::pivot)
        .field("anchoredPosition", member, &P::anchoredPosition)
        .field("sizeDelta", member, &P::sizeDelta);
}

} // namespace

void RectTransform::reflect(ClassBuilder<RectTransform>& c) { placementFields(c, &RectTransform::own_); }
FL_REGISTER_COMPONENT(RectTransform);

void PortraitLayout::reflect(ClassBuilder<PortraitLayout>& c) {
    c.field("belowAspect", &PortraitLayout::belowAspect);
    placementFields(c, &PortraitLayout::placement);
}
FL_REGISTER_COMPONENT(PortraitLayout);

// Decided afresh on each call from the current screen size, so the placement switches as soon as
// the screen changes shape. A missing or disabled PortraitLayout gives null, and own_ applies.
PortraitLayout* RectTransform::portraitInUse() const {
    PortraitLayout* p = gameObject().getComponent<PortraitLayout>();
    if (!p || !p->enabled() || !p->appliesTo(world().input().screenSize())) return nullptr;
    return p;
}

const RectTransform::Placement& RectTransform::placement() const {
    const PortraitLayout* p = portraitInUse();
    return p ? p->placement : own_;
}

// Hands out the placement in use for writing. While the portrait layout applies, changes such as
// setPosition's land there and own_ keeps its values.
RectTransform::Placement& RectTransform::placement() {
    PortraitLayout* p = portraitInUse();
    return p ? p->placement : own_;
}

// The search starts at the object itself and the nearest canvas wins.
Canvas* RectTransform::canvas() const {
    for (const GameObject* o = &gameObject(); o; o = o->parent())
        if (Canvas* c = o->getComponent<Canvas>()) return c;
    return nullptr;
}

float RectTransform::scale() const {
    const Canvas* c = canvas();
    return c ? c->scale() : 1.0f;
}

// Ancestors with neither a Canvas nor a RectTransform are skipped, so plain grouping objects do
// not affect layout. With localRect this recurses upward until a canvas, or the bare screen, ends
// it.
Rect RectTransform::parentRect() const {
    for (const GameObject* p = gameObject().parent(); p; p = p->parent()) {
        if (const Canvas* c = p->getComponent<Canvas>()) return c->unitRect();
        if (const RectTransform* rt = p->getComponent<RectTransform>()) return rt->localRect();
    }
    const Vec2 screen = world().input().screenSize();
    return {0.0f, 0.0f, screen.x, screen.y};
}

Rect RectTransform::localRect() const {
    // The canvas object's own rectangle is the canvas, whatever its fields say.
    if (const Canvas* c = gameObject().getComponent<Canvas>()) return c->unitRect();
    // Anchors are fractions of the parent and sizeDelta is added to the span between them. In a
    // 1280 by 720 parent, both anchors and the pivot at 0.5 with sizeDelta 200 by 50 and
    // anchoredPosition (10, 20) put the pivot at (650, 380) and the corner at (550, 355). Anchors
    // 0 and 1 with sizeDelta -40 stretch to 1240 by 680, leaving 20 units on each side.
    const Rect parent = parentRect();
    const Placement& p = placement();
    const Vec2 lo = parent.min() + Vec2(p.anchorMin) * parent.size();
    const Vec2 hi = parent.min() + Vec2(p.anchorMax) * parent.size();
    const Vec2 size = (hi - lo) + Vec2(p.sizeDelta);
    const Vec2 pivotAt = lo + (hi - lo) * Vec2(p.pivot) + Vec2(p.anchoredPosition);
    const Vec2 min = pivotAt - size * Vec2(p.pivot);
    return {min.x, min.y, size.x, size.y};
}

// Screen pixels, the space of pointer positions; hit testing and the slider conversions need this
// one, not localRect.
Rect RectTransform::rect() const {
    const Rect r = localRect();
    const float s = scale();
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

// The pivot point in screen pixels, not the corner of the rectangle.
Vec2 RectTransform::position() const {
    const Rect r = localRect();
    return (r.min() + r.size() * Vec2(placement().pivot)) * scale();
}

// Shifts by the difference from the current position, so anchors and pivot need no undoing. At
// scale 1.5 a move of 30 pixels adds 20 units to anchoredPosition.
void RectTransform::setPosition(Vec2 screenPixels) {
    const Vec2 move = (screenPixels - position()) / scale();
    placement().anchoredPosition += Vec3(move, 0.0f);
}

// ---------------------------------------------------------------- Image

void Image::reflect(ClassBuilder<Image>& c) {
    c.field("sprite", &Image::sprite)
        .field("overrideSprite", &Image::overrideSprite)
        .field("color", &Image::color)
        .field("raycastTarget", &Image::raycastTarget);
}
FL_REGISTER_COMPONENT(Image);

// An empty path clears the override without a file check. If the file is missing, the error is
// reported and the previous override stays.
void Image::setOverrideSprite(const AssetPath& path) {
    if (!path.empty()) {
        const std::filesystem::path file = world().content().asset(path.path);
        std::error_code ec;
        // The error_code overload makes a failed file query count as no file instead of throwing.
        if (!std::filesystem::is_regular_file(file, ec)) {
            world().reportError(fmt::format("{}: override sprite {}: no such file {}", describe(*this), path.path,
                                            file.string()));
            return;
        }
    }
    overrideSprite = path;
}

void Image::crossFadeAlpha(float alpha, float seconds, bool ignoreTimeScale) {
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // Applied at once, which also stops a running fade and keeps fadeSeconds_ above zero for the
    // division in update.
    if (seconds <= 0.0f) {
        fade_ = alpha;
        fading_ = false;
        return;
    }
    // Starts from the current alpha, so a fade begun in the middle of another continues without a
    // jump.
    fadeFrom_ = fade_;
    fadeTo_ = alpha;
    fadeSeconds_ = seconds;
    fadeElapsed_ = 0.0f;
    fadeRealTime_ = ignoreTimeScale;
    fading_ = true;
}

void Image::update() {
    if (!fading_) return;
    const Time& t = world().time();
    fadeElapsed_ += fadeRealTime_ ? t.unscaledDeltaTime : t.deltaTime;
    // Fading from 1 to 0 over 2 seconds, 0.5 elapsed gives k = 0.25 and alpha 0.75. The cap at 1
    // keeps a long frame from overshooting the target.
    const float k = std::min(1.0f, fadeElapsed_ / fadeSeconds_);
    fade_ = fadeFrom_ + (fadeTo_ - fadeFrom_) * k;
    if (k >= 1.0f) fading_ = false;
}

// ---------------------------------------------------------------- Text

void Text::reflect(ClassBuilder<Text>& c) {
    c.field("text", &Text::text_)
        .field("font", &Text::font)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment);
}
FL_REGISTER_COMPONENT(Text);

void Text::setText(std::string text) {
    text_ = std::move(text);
    refreshLayout();
}

// Estimates the preferred size from character counts rather than font metrics: half the font size
// per character and 1.2 times it per line. "Hi", a line break and "there" at size 20 give 5
// characters by 2 lines, so 50 by 48.
void Text::refreshLayout() {
    // Counting starts at one line, so empty text has zero width but still the height of a line.
    int lines = 1, column = 0, widest = 0;
    for (char ch : text_) {
        if (ch == '\n') {
            ++lines;
            column = 0;
        } else if ((static_cast<unsigned char>(ch) & 0xC0u) != 0x80u) {
            // Counts code points, not the continuation bytes of UTF-8.
            widest = std::max(widest, ++column);
        }
    }
    const float size = static_cast<float>(fontSize);
    preferred_ = {static_cast<float>(widest) * size * 0.5f, static_cast<float>(lines) * size * 1.2f};
    // Goes up on each refresh, even if the text and size came out the same.
    ++layoutVersion_;
}

// ---------------------------------------------------------------- bindings

namespace {

// Strips spaces and tabs, not line breaks. The result still points into the caller's text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The views point into the string given to parseCall, which must outlive them.
struct CallText {
    std::string_view cls, op, arg;
    bool hasArg = false;
};

// Splits at the first dot and then the first parenthesis. "Door.open( 3 )" gives class Door,
// operation open and argument " 3 ", blanks kept. "Door.open()" has an argument that is empty,
// whereas "Door.open" has none.
bool parseCall(std::string_view text, CallText& out) {
    text = trim(text);
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    out.cls = text.substr(0, dot);
    std::string_view rest = text.substr(dot + 1);
    const size_t paren = rest.find('(');
    if (paren == std::string_view::npos) {
        out.op = trim(rest);
    } else {
        // The closing parenthesis must come last, so the argument itself may hold dots and
        // parentheses. This check also guarantees two characters to drop in the length below.
        if (rest.back() != ')') return false;
        out.op = trim(rest.substr(0, paren));
        out.arg = rest.substr(paren + 1, rest.size() - paren - 2);
        out.hasArg = true;
    }
    return !out.op.empty();
}

// The argument as the operation reads it: blanks around it do not count, except in a string.
bool readArgument(ArgType type, std::string_view text, Value& out, ValueError& error) {
    return argumentFromText(type, type == ArgType::String ? text : trim(text), out, error);
}

} // namespace

// Looks the target up at call time; if it is gone, nothing runs and the result is false.
bool UIBinding::call(float value) const {
    Component* c = target.get();
    if (!c || !operation) return false;
    operation->call(*c, passesValue ? Value(value) : argument);
    return true;
}

// Turns each target and call string into a binding. A bad entry is reported with its index and
// skipped while the rest still bind, so positions in the result need not match those in the lists.
std::vector<UIBinding> resolveBindings(const Component& control, const std::vector<ObjectRef>& targets,
                                       const std::vector<std::string>& calls, const char* targetsField,
                                       const char* callsField, bool allowValue) {
    World& world = control.world();
    std::vector<UIBinding> out;
    auto fail = [&](size_t i, const std::string& why) {
        world.reportError(fmt::format("scene \"{}\": {}: {}[{}] \"{}\": {}", world.activeScene(), describe(control),
                                      callsField, i, i < calls.size() ? calls[i] : std::string(), why));
    };
    if (targets.size() != calls.size())
        world.reportError(fmt::format("scene \"{}\": {}: {} has {} entries but {} has {}; they go in pairs",
                                      world.activeScene(), describe(control), targetsField, targets.size(), callsField,
                                      calls.size()));
    // With lists of unequal length, the surplus entries are ignored after the report above.
    const size_t n = std::min(targets.size(), calls.size());
    for (size_t i = 0; i < n; ++i) {
        CallText call;
        if (!parseCall(calls[i], call)) {
            fail(i, "expected Class.Operation or Class.Operation(argument)");
            continue;
        }
        GameObject* target = targets[i].get();
        if (!target) {
            fail(i, fmt::format("{}[{}] is empty", targetsField, i));
            continue;
        }
        const ComponentClass* cls = Registry::global().find(call.cls);
        if (!cls) {
            fail(i, fmt::format("no component class {}", call.cls));
            continue;
        }
        // Takes the first live component whose class is exactly the named one; a disabled
        // component still qualifies.
        Component* component = nullptr;
        for (size_t k = 0; k < target->componentCount() && !component; ++k) {
            Component* c = target->component(k);
            if (!c->destroyed() && &c->componentClass() == cls) component = c;
        }
        if (!component) {
            fail(i, fmt::format("object \"{}\" has no {}", target->path(), cls->name));
            continue;
        }
        const OperationInfo* op = cls->operation(call.op);
        if (!op) {
            fail(i, fmt::format("{} has no operation {}", cls->name, call.op));
            continue;
        }
        UIBinding b;
        b.target = component;
        b.operation = op;
        // An operation that wants an argument but has none written is accepted only for a float
        // when allowValue is set, as sliders do: the value is then supplied on each call. A
        // written argument is parsed here, so a wrong type is reported at resolve time rather than
        // at the click.
        if (!call.hasArg && op->arg != ArgType::None) {
            if (allowValue && op->arg == ArgType::Float) {
                b.passesValue = true;
            } else {
                fail(i, fmt::format("{}.{} takes an argument ({}); write it in parentheses", cls->name, op->name,
                                    argTypeName(op->arg)));
                continue;
            }
        } else if (call.hasArg) {
            ValueError error;
            if (!readArgument(op->arg, call.arg, b.argument, error)) {
                fail(i, fmt::format("argument: {} ({}.{} takes {})", error.text(), cls->name, op->name, argTypeName(op->arg)));
                continue;
            }
            b.argumentText = std::string(call.arg);
        }
        out.push_back(std::move(b));
    }
    return out;
}

// ---------------------------------------------------------------- Button

void Button::reflect(ClassBuilder<Button>& c) {
    c.field("interactable", &Button::interactable)
        .field("onClickTargets", &Button::onClickTargets)
        .field("onClickCalls", &Button::onClickCalls)
        .op("click", &Button::click);
}
FL_REGISTER_COMPONENT(Button);

void Button::resolveBindings() {
    // A click has no value to pass on, hence false: a float operation must have its argument
    // written out.
    bindings_ = fl::resolveBindings(*this, onClickTargets, onClickCalls, "onClickTargets", "onClickCalls", false);
    resolved_ = true;
}

// Resolves on first use. While resolved_ is set, edits to the target and call lists have no effect
// until resolveBindings runs again.
const std::vector<UIBinding>& Button::bindings() {
    if (!resolved_) resolveBindings();
    return bindings_;
}

// Does not look at interactable; endPress tests that before calling. Other callers of the
// operation get the click regardless.
void Button::click() {
    bindings();
    // By index: a call may change this button's bindings.
    for (size_t i = 0; i < bindings_.size(); ++i) bindings_[i].call();
}

// ---------------------------------------------------------------- Slider

void Slider::reflect(ClassBuilder<Slider>& c) {
    c.field("value", &Slider::value_)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("interactable", &Slider::interactable)
        .field("onValueChangedTargets", &Slider::onValueChangedTargets)
        .field("onValueChangedCalls", &Slider::onValueChangedCalls)
        .op("setValue", &Slider::setValue);
}
FL_REGISTER_COMPONENT(Slider);

void Slider::awake() {
    // Brings the stored value into range without running the bindings, so waking up is not
    // reported as a change.
    value_ = constrain(value_);
    if (!resolved_) resolveBindings();
}

void Slider::resolveBindings() {
    bindings_ = fl::resolveBindings(*this, onValueChangedTargets, onValueChangedCalls, "onValueChangedTargets",
                                    "onValueChangedCalls", true);
    resolved_ = true;
}

const std::vector<UIBinding>& Slider::bindings() {
    if (!resolved_) resolveBindings();
    return bindings_;
}

float Slider::constrain(float v) const {
    // The limits may be given in reverse, with minValue the larger, but std::clamp needs them in
    // order.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValueWithoutNotify(float value) { value_ = constrain(value); }

void Slider::setValue(float value) {
    const float v = constrain(value);
    // Compared after constraining, so a drag within one step stays quiet: with whole numbers and a
    // value of 4, 3.6 rounds to 4 and nothing runs.
    if (v == value_) return;
    value_ = v;
    bindings();
    // Reads value_ afresh for each binding, so if one of them sets the slider again, those after
    // it get the newest value.
    for (size_t i = 0; i < bindings_.size(); ++i) bindings_[i].call(value_);
}

// Equal limits would divide by zero and give 0 instead. Reversed limits work too: from 10 to 0, a
// value of 7.5 is -2.5 / -10 = 0.25.
float Slider::normalizedValue() const {
    return maxValue == minValue ? 0.0f : (value_ - minValue) / (maxValue - minValue);
}

// For a slider starting at pixel 100 and 200 wide with range 0 to 10, x = 150 gives t = 0.25 and
// 2.5. Points beyond the ends give the end values. Rounding to whole numbers is left to setValue.
float Slider::valueAtScreenX(float x) const {
    const RectTransform* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return value_;
    const Rect r = rt->rect();
    const float t = r.width > 0.0f ? std::clamp((x - r.x) / r.width, 0.0f, 1.0f) : 0.0f;
    return minValue + (maxValue - minValue) * t;
}

// The reverse of valueAtScreenX, at mid height: in the same slider, 2.5 maps back to x = 150. The
// value is constrained first, so the point follows whole-number steps.
Vec2 Slider::screenPointFor(float value) const {
    const RectTransform* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return Vec2(0.0f);
    const Rect r = rt->rect();
    const float v = constrain(value);
    const float t = maxValue == minValue ? 0.0f : (v - minValue) / (maxValue - minValue);
    return {r.x + r.width * t, r.center().y};
}

// ---------------------------------------------------------------- collecting and hit testing

namespace {

// Visits parents before children and siblings in order, so a higher sequence lies in front. An
// inactive or destroyed object, or one with a disabled canvas, drops its whole subtree.
void collectTree(GameObject& o, Canvas* canvas, std::vector<UIItem>& out, int& sequence) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (Canvas* c = o.getComponent<Canvas>()) {
        if (!c->enabled()) return;
        // A nested canvas takes over for its subtree, including the sorting order.
        canvas = c;
    }
    // Objects outside a canvas are not listed, but their children are still searched for one.
    if (canvas) out.push_back({&o, canvas, canvas->sortingOrder, sequence++});
    for (size_t i = 0; i < o.childCount(); ++i) collectTree(*o.child(i), canvas, out, sequence);
}

// The handler interface is found by dynamic_cast, and the Component is returned so that callers
// can check its state and keep a reference to it.
Component* dragComponentOn(const GameObject& o) {
    for (size_t i = 0; i < o.componentCount(); ++i) {
        Component* c = o.component(i);
        if (!c->destroyed() && c->enabled() && dynamic_cast<DragHandler*>(c)) return c;
    }
    return nullptr;
}

// Whether a pointer over the object stops at it: a control, or a drag target.
bool catches(const GameObject& o) {
    // A button or slider that is enabled but not interactable still catches the pointer and so
    // shields what lies behind it. An image without a drag handler lets the pointer through.
    if (const Button* b = o.getComponent<Button>(); b && b->enabled()) return true;
    if (const Slider* s = o.getComponent<Slider>(); s && s->enabled()) return true;
    if (const Image* img = o.getComponent<Image>(); img && img->enabled() && img->raycastTarget)
        return dragComponentOn(o) != nullptr;
    return false;
}

bool isInside(const GameObject* o, const GameObject& ancestor) {
    for (; o; o = o->parent())
        if (o == &ancestor) return true;
    return false;
}

} // namespace

// Rebuilds the list from back to front. Sequence numbers are unique, so objects with equal
// sortingOrder keep tree order even though std::sort is not stable.
void collectUI(const World& world, std::vector<UIItem>& out) {
    out.clear();
    int sequence = 0;
    const auto& roots = world.roots();
    for (size_t i = 0; i < roots.size(); ++i) collectTree(*roots[i], nullptr, out, sequence);
    std::sort(out.begin(), out.end(), [](const UIItem& a, const UIItem& b) {
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.sequence < b.sequence;
    });
}

std::unique_ptr<UIEvents> UIEvents::makeDefault(World& world) {
    auto events = std::make_unique<UIEvents>(world);
    // The hook is a raw pointer to the object whose ownership goes to the caller.
    world.addHook(events.get());
    return events;
}

// Walks from front to back over items_ as last collected, so callers must run collectUI first.
GameObject* UIEvents::topmostAt(Vec2 p) const {
    for (size_t i = items_.size(); i-- > 0;) {
        GameObject& o = *items_[i].object;
        if (!catches(o)) continue;
        const RectTransform* rt = o.getComponent<RectTransform>();
        if (rt && rt->rect().contains(p)) return &o;
    }
    return nullptr;
}

GameObject* UIEvents::hitTest(Vec2 screenPixels) {
    collectUI(world_, items_);
    return topmostAt(screenPixels);
}

// Looked up anew before use, because a callback may have destroyed or disabled the component.
DragHandler* UIEvents::dragHandler() const {
    Component* c = press_.drag.get();
    if (!c || !c->isActiveAndEnabled()) return nullptr;
    return dynamic_cast<DragHandler*>(c);
}

// Runs begin, move and end in that order within one update, so a tap that goes down and up between
// two updates still clicks.
void UIEvents::beforeUpdate(World& world) {
    Input& in = world.input();
    const Vec2 p = in.pointerPosition();
    if (in.rawPointerDown()) {
        // A press still open here lost its release; close it without a click.
        if (press_.active) press_ = Press{};
        beginPress(in, p);
    }
    if (!press_.active) return;
    // The claimed finger is left out of the touches: any other that lands on a control makes this a
    // gesture of more than one finger. A finger on the bomb beside a button press does not.
    for (int i = 0; i < in.touchCount() && !press_.otherFinger; ++i)
        if (hitTest(in.touch(i).position)) press_.otherFinger = true;
    // Moving before ending lets a drag that crosses the threshold on its last frame count as a
    // drag.
    movePress(p);
    // A pointer that is no longer held ends the press even without an up event.
    if (in.rawPointerUp() || !in.rawPointerHeld()) endPress(p);
}

void UIEvents::beginPress(Input& in, Vec2 p) {
    press_ = Press{};
    GameObject* hit = hitTest(p);
    // A miss leaves the press inactive and the pointer unclaimed.
    if (!hit) return;
    press_.active = true;
    press_.hit = hit;
    press_.pressPosition = press_.last = p;
    in.claimPointer();
    // A slider takes its own drag: it never hands the press on to a panel behind it.
    if (Slider* s = hit->getComponent<Slider>(); s && s->enabled()) {
        // A slider that is not interactable still claims the press but does not move.
        if (s->interactable) {
            press_.slider = s;
            s->setValue(s->valueAtScreenX(p.x));
        }
        return;
    }
    // A press can hold both a button and a drag target, such as a button on a draggable panel;
    // endPress settles which one counts. The nearest ancestor with a handler wins.
    if (Button* b = hit->getComponent<Button>(); b && b->enabled() && b->interactable) press_.button = b;
    for (GameObject* o = hit; o; o = o->parent())
        if (Component* c = dragComponentOn(*o)) {
            press_.drag = c;
            break;
        }
}

void UIEvents::movePress(Vec2 p) {
    const Vec2 delta = p - press_.last;
    press_.last = p;
    if (Slider* s = press_.slider.get(); s && delta != Vec2(0.0f) && s->isActiveAndEnabled() && s->interactable)
        s->setValue(s->valueAtScreenX(p.x));
    if (!press_.drag) return;
    DragHandler* h = dragHandler();
    if (!h) {
        // The handler went away (destroyed, deactivated, disabled): the drag ends without it.
        press_.drag.reset();
        press_.dragging = false;
        return;
    }
    const PointerEvent e{p, delta, press_.pressPosition};
    if (!press_.dragging) {
        // Measured from where the press began, so slow movement adds up. A distance of exactly
        // dragThreshold is not yet a drag.
        if (glm::length(p - press_.pressPosition) <= dragThreshold) return;
        press_.dragging = true;
        h->onBeginDrag(e);
        // Fetched again because onBeginDrag may have removed its own handler.
        if ((h = dragHandler())) h->onDrag(e);
    } else if (delta != Vec2(0.0f)) {
        h->onDrag(e);
    }
}

void UIEvents::endPress(Vec2 p) {
    // Works on a copy with press_ already cleared, so the callbacks below run with no press open.
    const Press done = press_;
    press_ = Press{};
    bool clickCancelled = false;
    if (done.dragging) {
        Component* dc = done.drag.get();
        if (DragHandler* h = dc && dc->isActiveAndEnabled() ? dynamic_cast<DragHandler*>(dc) : nullptr)
            h->onEndDrag({p, Vec2(0.0f), done.pressPosition});
        // Dragging the panel a button sits on is not a click on the button.
        const Button* pressed = done.button.get();
        // The click survives a drag only if the handler sits on the button's own object and still
        // exists.
        clickCancelled = !dc || !pressed || &dc->gameObject() != &pressed->gameObject();
    }
    // Looked up after onEndDrag, which may have destroyed the button.
    Button* b = done.button.get();
    if (done.otherFinger) clickCancelled = true;
    // The release must hit the same object again. hitTest collects anew, so a control that has
    // since appeared on top prevents the click.
    if (b && !clickCancelled && b->isActiveAndEnabled() && b->interactable && hitTest(p) == &b->gameObject())
        b->click();
}

// ---------------------------------------------------------------- finding controls as a player would

namespace {

// Without an argument, the operation name is enough. A given argument is compared as a parsed
// value, so blanks around a number make no difference; a binding that passes its control's value
// cannot match one.
bool bindingMatches(const UIBinding& b, std::string_view operation, const std::optional<std::string>& argument) {
    if (!b.operation || b.operation->name != operation) return false;
    if (!argument) return true;
    if (b.passesValue) return false;
    Value wanted;
    ValueError error;
    return readArgument(b.operation->arg, *argument, wanted, error) && wanted == b.argument;
}

} // namespace

// Searches from front to back, so the topmost match wins. It leaves items_ freshly collected,
// which buttonPoint relies on.
Button* UIEvents::findButton(std::string_view operation, const std::optional<std::string>& argument) {
    collectUI(world_, items_);
    for (size_t i = items_.size(); i-- > 0;) {
        Button* b = items_[i].object->getComponent<Button>();
        if (!b || !b->enabled() || !b->interactable) continue;
        for (const UIBinding& binding : b->bindings())
            if (bindingMatches(binding, operation, argument)) return b;
    }
    return nullptr;
}

// Finds a point where a press would really land on the object, or on a descendant if inside is
// set. items_ must be current; an object not listed there, or without a RectTransform, has no such
// point.
std::optional<Vec2> UIEvents::reachablePoint(const GameObject& object, bool inside) const {
    const bool takesPart = std::any_of(items_.begin(), items_.end(), [&](const UIItem& i) { return i.object == &object; });
    const RectTransform* rt = object.getComponent<RectTransform>();
    if (!takesPart || !rt) return std::nullopt;
    const Rect r = rt->rect();
    auto reaches = [&](Vec2 p) {
        const GameObject* hit = topmostAt(p);
        return hit && (hit == &object || (inside && isInside(hit, object)));
    };
    if (reaches(r.center())) return r.center();
    // With the centre covered, tries the middles of an 8 by 8 grid: a rectangle at x = 100 and 80
    // wide is probed at 105, 115 and so on to 175.
    constexpr int kGrid = 8;
    for (int iy = 0; iy < kGrid; ++iy)
        for (int ix = 0; ix < kGrid; ++ix) {
            const Vec2 p(r.x + r.width * (static_cast<float>(ix) + 0.5f) / kGrid,
                         r.y + r.height * (static_cast<float>(iy) + 0.5f) / kGrid);
            if (reaches(p)) return p;
        }
    return std::nullopt;
}

std::optional<Vec2> UIEvents::pointOn(const GameObject& object) {
    collectUI(world_, items_);
    // Descendants count here, so a panel filled with buttons still yields a point.
    return reachablePoint(object, true);
}

std::optional<Vec2> UIEvents::buttonPoint(std::string_view operation, const std::optional<std::string>& argument) {
    Button* b = findButton(operation, argument);
    // Descendants do not count, since a press on a control inside the button would not click the
    // button.
    return b ? reachablePoint(b->gameObject(), false) : std::nullopt;
}

} // namespace fl
