#pragma once
// The user interface: screen-space canvases, rectangles laid out by anchors, images, text, sliders and
// buttons, and the event service that routes the primary pointer to them.
//
// ## Layout
// A Canvas covers the whole screen. UI objects are ordinary scene objects below it; the hierarchy is
// the GameObject children. Each carries a RectTransform whose rectangle is placed inside its parent's
// (the nearest ancestor RectTransform, or the canvas) by anchors, pivot, anchored position and size
// delta, as in most UI toolkits. Units are canvas units: screen pixels divided by the canvas's
// `scaleFactor` (1 by default, so canvas units are pixels). Rectangles and positions read in screen
// pixels, origin bottom left. The object's Transform plays no part in UI layout.
//
// ## Who takes part
// Only active objects below an enabled canvas (and every enabled canvas above them) are drawn and hit;
// a control also needs its own component enabled. Drawing order: canvases by `sortingOrder` (higher on
// top), ties in scene order; inside a canvas, scene order depth first, so children draw over their
// parent and later siblings over earlier ones. Hit testing walks that order from the top.
//
// ## Pointer routing (UIEvents)
// Only controls catch the pointer: buttons, sliders, and images with `raycastTarget` on an object that
// carries a DragHandler. Decorative images and text never block. A control that is not interactable
// still catches (a greyed-out button is not a hole to the bomb behind it) but does not react.
// - A press on a control is claimed in Input (Input::claimPointer): the game's view of the pointer does
//   not see that press at all, through its release.
// - Button: press and release over the same button is a click; it calls the button's bindings. A drag
//   taken over by a drag handler above the button (its panel) cancels the click.
// - Slider: the value follows the pointer's x across the slider's rectangle from the press on.
// - Drag: the first DragHandler on the hit object or its ancestors gets onBeginDrag once the pointer
//   has moved more than `dragThreshold` pixels from the press, onDrag on every frame it moves (also
//   the first), onEndDrag at the release.
//
// ## Bindings (what a control calls)
// Written as two parallel lists on the control: targets (object references) and calls, one text per
// target, "Class.Operation" or "Class.Operation(argument)". The class is a registered component class
// on the target object (its first component of that class); the argument is read by the operation's
// argument type (true/false, an int, a float, or the text as is). For example, in a scene file:
//
//     { "type": "Button", "fields": {
//         "onClickTargets": ["LevelMenu", "AudioManager"],
//         "onClickCalls":   ["InGameMenu.ChangeTool(1)", "AudioManager.playGeneralSelect"] } }
//
// A slider's call without an argument passes the slider's value to an operation that takes a float,
// and calls an operation without an argument as it is. Bindings are resolved when the control's
// creation step runs (or, for a control that was inactive then, when it is first used); a missing
// target, class, component or operation, or an argument that cannot be read, is reported through
// World::reportError naming the scene, object, field and entry, and that entry is left out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/World.h"

namespace fl {

// An axis-aligned rectangle: x, y of its bottom left corner, width, height.
struct Rect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges included.
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

// A screen-space overlay: its rectangle is the whole screen (World::input().screenSize()).
class Canvas : public Component {
public:
    static void reflect(ClassBuilder<Canvas>& c);

    // Higher draws over lower and is hit first.
    int sortingOrder = 0;
    // Screen pixels per canvas unit.
    float scaleFactor = 1.0f;
    // When positive, the canvas is laid out for a screen this many pixels high and scales with the real
    // one (scale = screen height / referenceHeight, in place of scaleFactor), so a HUD designed at
    // 1280x720 fits a small window or a phone alike.
    float referenceHeight = 0.0f;
    // With referenceHeight: follow the screen's shorter side instead of its height, so a phone held
    // upright (720x1280) shows the controls as large as one held sideways (1280x720) rather than
    // 1.8 times larger and off its edges.
    bool matchShortSide = false;

    // The canvas in screen pixels: origin bottom left, the screen's width and height.
    Rect pixelRect() const;
    // The canvas in its own units (pixels divided by the scale factor).
    Rect unitRect() const;
    // Screen pixels per canvas unit: from referenceHeight when set, else the scale factor (1 when the
    // field holds a value that is not positive).
    float scale() const;

protected:
    // A canvas is what makes the world route the pointer to the UI.
    void awake() override;
};

class PortraitLayout;

// The rectangle of a UI object. Anchors and pivot are fractions (0..1) of the parent rectangle and of
// the element; anchored position and size delta are in canvas units. Scene files write each as three
// numbers, the third ignored (the registry has no two-number type).
//
// An enabled PortraitLayout on the same object holds a second set of the five values, used instead while
// the screen is narrower than the layout's `belowAspect` (a phone held upright). The getters, the
// setters and every rectangle below read and write the set in use, so a panel dragged on an upright
// screen keeps its place there and the sideways place stays as it was.
class RectTransform : public Component {
public:
    static void reflect(ClassBuilder<RectTransform>& c);

    // The five values of a placement, as scene files write them.
    struct Placement {
        Vec3 anchorMin{0.5f, 0.5f, 0.0f};
        Vec3 anchorMax{0.5f, 0.5f, 0.0f};
        Vec3 pivot{0.5f, 0.5f, 0.0f};
        Vec3 anchoredPosition{0.0f};
        Vec3 sizeDelta{100.0f, 100.0f, 0.0f};
    };

    Vec2 anchorMin() const { return Vec2(placement().anchorMin); }
    Vec2 anchorMax() const { return Vec2(placement().anchorMax); }
    Vec2 pivot() const { return Vec2(placement().pivot); }
    // Offset of the pivot from the anchors' reference point, canvas units.
    Vec2 anchoredPosition() const { return Vec2(placement().anchoredPosition); }
    // Size beyond the span of the anchors, canvas units (the size itself when both anchors coincide).
    Vec2 sizeDelta() const { return Vec2(placement().sizeDelta); }
    void setAnchorMin(Vec2 v) { placement().anchorMin = Vec3(v, 0.0f); }
    void setAnchorMax(Vec2 v) { placement().anchorMax = Vec3(v, 0.0f); }
    void setPivot(Vec2 v) { placement().pivot = Vec3(v, 0.0f); }
    void setAnchoredPosition(Vec2 v) { placement().anchoredPosition = Vec3(v, 0.0f); }
    void setSizeDelta(Vec2 v) { placement().sizeDelta = Vec3(v, 0.0f); }
    // The set in use now: the PortraitLayout's on a narrow screen, else this component's own.
    const Placement& placement() const;
    Placement& placement();
    // The enabled PortraitLayout that applies on the current screen, or nullptr.
    PortraitLayout* portraitInUse() const;

    // The element's rectangle in screen pixels, origin bottom left.
    Rect rect() const;
    // The element's rectangle in canvas units.
    Rect localRect() const;
    // The pivot in screen pixels, origin bottom left.
    Vec2 position() const;
    // Moves the element so that its pivot lands on `screenPixels` (origin bottom left).
    void setPosition(Vec2 screenPixels);
    // The nearest canvas on this object or above it (enabled or not); nullptr outside any canvas.
    Canvas* canvas() const;

private:
    // The parent's rectangle in canvas units (the screen when there is no canvas).
    Rect parentRect() const;
    float scale() const;
    Placement own_;
};

// The placement a RectTransform on the same object takes while the screen's width divided by its height
// is below `belowAspect` (1 by default: any screen taller than wide). The fields mean what the
// RectTransform's fields of the same names mean; one left out takes the class default (centred,
// 100 x 100), not the value of the RectTransform beside it. Made for a HUD that puts its tool column
// along the bottom of an upright phone, as data in the scene.
class PortraitLayout : public Component {
public:
    static void reflect(ClassBuilder<PortraitLayout>& c);

    float belowAspect = 1.0f;
    RectTransform::Placement placement;

    // Whether a screen of `screen` pixels is narrow enough for this layout (ignores `enabled`).
    bool appliesTo(Vec2 screen) const { return screen.y > 0.0f && screen.x / screen.y < belowAspect; }
};

// A picture. The renderer draws `overrideSprite` when set, else `sprite`, tinted by `color` with its
// alpha times the cross-fade alpha.
class Image : public Component {
public:
    static void reflect(ClassBuilder<Image>& c);

    AssetPath sprite;
    AssetPath overrideSprite;
    Color color{1.0f};
    // Catches the pointer when the object carries a DragHandler.
    bool raycastTarget = true;

    // The picture drawn: the override when set, else the sprite.
    const AssetPath& activeSprite() const { return overrideSprite.empty() ? sprite : overrideSprite; }
    // Sets the override picture (empty clears it); a path that is no file of the content folder is
    // reported and leaves the override as it was.
    void setOverrideSprite(const AssetPath& path);
    // Fades the drawn alpha (a factor on `color.a`, 1 at first) to `alpha` over `seconds` of game time,
    // or of real time when `ignoreTimeScale`; 0 seconds sets it at once.
    void crossFadeAlpha(float alpha, float seconds, bool ignoreTimeScale);
    // The cross-fade factor, 0..1.
    float fadeAlpha() const { return fade_; }
    // The alpha drawn: color.a times the cross-fade factor.
    float drawnAlpha() const { return color.a * fade_; }

protected:
    void update() override;

private:
    float fade_ = 1.0f, fadeFrom_ = 1.0f, fadeTo_ = 1.0f;
    float fadeSeconds_ = 0.0f, fadeElapsed_ = 0.0f;
    bool fading_ = false, fadeRealTime_ = false;
};

// Where text sits in its rectangle (the numbering scene files use).
enum class TextAnchor {
    UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight,
};

// A text label. Without a renderer there are no glyph metrics: the preferred size is an estimate from
// the character count (half the font size per character, 1.2 times the font size per line), enough
// for layout checks; the renderer measures the real text.
class Text : public Component {
public:
    static void reflect(ClassBuilder<Text>& c);

    AssetPath font;
    int fontSize = 14;
    Color color{0.2f, 0.2f, 0.2f, 1.0f};
    int alignment = 0;  // TextAnchor

    const std::string& text() const { return text_; }
    void setText(std::string text);
    TextAnchor anchor() const { return static_cast<TextAnchor>(alignment); }
    // Recomputes the preferred size from the current text and font size.
    void refreshLayout();
    // Width and height the text wants, canvas units (see the class comment).
    Vec2 preferredSize() const { return preferred_; }
    // Bumped by every text change and layout refresh; the renderer re-measures when it moves.
    unsigned layoutVersion() const { return layoutVersion_; }

protected:
    void awake() override { refreshLayout(); }

private:
    std::string text_;
    Vec2 preferred_{0.0f};
    unsigned layoutVersion_ = 0;
};

// One call a control makes: an operation of a component, with a fixed argument, or with the
// control's value (a slider's call to a float operation written without an argument).
struct UIBinding {
    AnyRef target;
    const OperationInfo* operation = nullptr;
    Value argument;              // fixed argument (monostate: none)
    std::string argumentText;    // as written, empty if none
    bool passesValue = false;
    // Calls the operation (with `value` when it passes the control's value); false if the target is gone.
    bool call(float value = 0.0f) const;
};

// Resolves parallel lists of targets and calls (see the top of this file) for `control`'s field
// `callsField`; every bad entry is reported through World::reportError and left out.
std::vector<UIBinding> resolveBindings(const Component& control, const std::vector<ObjectRef>& targets,
                                       const std::vector<std::string>& calls, const char* targetsField,
                                       const char* callsField, bool allowValue);

// A clickable button; its hit area is its RectTransform.
class Button : public Component {
public:
    static void reflect(ClassBuilder<Button>& c);

    bool interactable = true;
    std::vector<ObjectRef> onClickTargets;
    std::vector<std::string> onClickCalls;

    // Calls every binding, in order (what a click does).
    void click();
    // The resolved bindings (resolving them first if that has not happened yet).
    const std::vector<UIBinding>& bindings();
    // Resolves the two lists again (after code changed them); reports bad entries.
    void resolveBindings();

protected:
    void awake() override { resolveBindings(); }

private:
    std::vector<UIBinding> bindings_;
    bool resolved_ = false;
};

// A horizontal slider from `minValue` (left) to `maxValue` (right); its hit and track area is its
// RectTransform. Setting the value clamps it (and rounds it with `wholeNumbers`) and calls the
// bindings only when the value changes, whether a player or code moved it.
class Slider : public Component {
public:
    static void reflect(ClassBuilder<Slider>& c);

    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    bool interactable = true;
    std::vector<ObjectRef> onValueChangedTargets;
    std::vector<std::string> onValueChangedCalls;

    float value() const { return value_; }
    // Sets the value (clamped, rounded); calls the bindings if it changed.
    void setValue(float value);
    // Sets the value (clamped, rounded) without calling anything.
    void setValueWithoutNotify(float value);
    // The value as a fraction 0..1 of the range (0 for an empty range).
    float normalizedValue() const;
    // The value a pointer at screen x (pixels) selects.
    float valueAtScreenX(float x) const;
    // The screen point (pixels, origin bottom left) that selects `value`: on the track, at mid height.
    Vec2 screenPointFor(float value) const;
    const std::vector<UIBinding>& bindings();
    void resolveBindings();

protected:
    void awake() override;

private:
    float constrain(float v) const;
    float value_ = 0.0f;
    std::vector<UIBinding> bindings_;
    bool resolved_ = false;
};

// What a drag handler is told; positions in screen pixels, origin bottom left.
struct PointerEvent {
    Vec2 position{0.0f};       // where the pointer is now
    Vec2 delta{0.0f};          // moved since the previous event of this press
    Vec2 pressPosition{0.0f};  // where the press began
};

// Drag notifications for a UI object: a component of the game derives from fl::Component and this.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onEndDrag(const PointerEvent&) {}
};

// An object that takes part in the UI this frame, with its canvas.
struct UIItem {
    GameObject* object = nullptr;
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    int sequence = 0;  // scene order
};

// Every active object below an enabled canvas (canvas objects included), back to front (see the top of
// this file). `out` is cleared first; its capacity is reused.
void collectUI(const World& world, std::vector<UIItem>& out);

// Routes the primary pointer to the UI each frame (see the top of this file). Made on first use by
// any UI component; lives as long as its world.
class UIEvents final : public Service, public FrameHook {
public:
    static std::unique_ptr<UIEvents> makeDefault(World& world);
    explicit UIEvents(World& world) : world_(world) {}

    // Pixels the pointer must move from the press before a drag begins.
    float dragThreshold = 10.0f;

    void beforeUpdate(World& world) override;

    // The topmost object whose control catches a pointer at `screenPixels`; nullptr if none.
    GameObject* hitTest(Vec2 screenPixels);
    // The object of the press under way (the control that caught it); nullptr when none.
    GameObject* pressedObject() const { return press_.hit.get(); }
    // True while a drag handler is being dragged.
    bool dragging() const { return press_.dragging; }

    // ---- for keyboard shortcuts and the headless runner, to act as a player would
    // The topmost active, interactable button below an enabled canvas with a binding to `operation`
    // (and, if given, the argument `argument`, compared as the operation reads it); nullptr if none.
    Button* findButton(std::string_view operation, const std::optional<std::string>& argument = std::nullopt);
    // A screen point (pixels, origin bottom left) where a press reaches `object` or a control inside
    // it: its rectangle's centre, else the first such point on a grid over the rectangle; nullopt if
    // it is covered everywhere or takes no part.
    std::optional<Vec2> pointOn(const GameObject& object);
    // The centre of the button found as findButton finds it, as pointOn gives it.
    std::optional<Vec2> buttonPoint(std::string_view operation, const std::optional<std::string>& argument = std::nullopt);

private:
    struct Press {
        bool active = false;
        ObjectRef hit;
        Ref<Button> button;
        Ref<Slider> slider;
        AnyRef drag;  // the component that is the DragHandler
        bool dragging = false;
        // Another finger came down on the user interface while this one was held: a pinch or a
        // two-finger gesture, which clicks nothing.
        bool otherFinger = false;
        Vec2 pressPosition{0.0f}, last{0.0f};
    };
    void beginPress(Input& in, Vec2 p);
    void movePress(Vec2 p);
    void endPress(Vec2 p);
    DragHandler* dragHandler() const;
    // The topmost catching object at `p` among items_ as last collected.
    GameObject* topmostAt(Vec2 p) const;
    // A point where a press reaches `object` (`inside`: or an object below it), items_ collected.
    std::optional<Vec2> reachablePoint(const GameObject& object, bool inside) const;

    World& world_;
    Press press_;
    std::vector<UIItem> items_;
};

} // namespace fl
