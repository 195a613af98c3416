#pragma once
// World-space text labels (a screen on the bomb, a clock face): plain data the renderer lays out and draws.
// The text lies in the object's x-y plane, reading along +x with lines going down -y, seen from the
// object's +z side; `alignment` places it left of, centred on or right of the object's origin, and the
// block of lines is centred on the origin vertically. '\n' starts a new line.

#include <string>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class TextLabel : public Component {
public:
    static void reflect(ClassBuilder<TextLabel>& c);

    std::string text;
    // Font size in points; with `characterSize` it gives the line height (see lineHeight).
    float fontSize = 10.0f;
    // World-units scale of the font size.
    float characterSize = 0.1f;
    // Line advance as a multiple of the line height.
    float lineSpacing = 1.0f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    int alignment = 0;  // TextAlignment: 0 left, 1 centre, 2 right
    // A TrueType font file; empty for the engine's built-in font.
    AssetPath font;

    // `alignment` as a TextAlignment (an unknown value counts as left).
    TextAlignment textAlignment() const;
    // Height of one line in world units (before the object's scale): fontSize * characterSize / 10.
    float lineHeight() const { return fontSize * characterSize * 0.1f; }
    // Replaces the text (also for timeline signals and on-screen controls, as operation "SetText").
    void setText(const std::string& value) { text = value; }

protected:
    void awake() override;
    void onDestroy() override;
};

} // namespace fl
