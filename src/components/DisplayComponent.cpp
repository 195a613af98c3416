/*
 * Turns one number into lit and unlit segments by giving each segment's renderer one of two
 * materials. UpdateOutput picks the figure's row in the table, and the setSegment that takes an
 * index turns each entry into the `Active` or `Unactive` path for the one that swaps the material.
 * Changed fields show only after the next call of UpdateOutput.
 */
#include "components/DisplayComponent.h"

#include <array>
#include <cmath>

#include "platform/MeshRenderer.h"

namespace {

// Segments lit per figure, in the order they are set: top, middle, bottom, upper left, upper right,
// lower left, lower right.
constexpr std::array<std::array<bool, 7>, 10> kFigures{{
    {true, false, true, true, true, true, true},     // 0
    {false, false, false, false, true, false, true}, // 1
    {true, true, true, false, true, true, false},    // 2
    {true, true, true, false, true, false, true},    // 3
    {false, true, false, true, true, false, true},   // 4
    {true, true, true, true, false, false, true},    // 5
    {true, true, true, true, false, true, true},     // 6
    {true, false, false, false, true, false, true},  // 7
    {true, true, true, true, true, true, true},      // 8
    {true, true, true, true, true, false, true},     // 9
}};

} // namespace

void DisplayComponent::reflect(fl::ClassBuilder<DisplayComponent>& c) {
    c.field("HorizontalElements", &DisplayComponent::HorizontalElements)
        .field("VerticalElements", &DisplayComponent::VerticalElements)
        .field("DotPixel", &DisplayComponent::DotPixel)
        .field("UseDot", &DisplayComponent::UseDot)
        .field("Input_Digit", &DisplayComponent::Input_Digit)
        .field("IsActive", &DisplayComponent::IsActive)
        .field("Active", &DisplayComponent::Active)
        .field("Unactive", &DisplayComponent::Unactive)
        .op("UpdateOutput", &DisplayComponent::UpdateOutput);
}
FL_REGISTER_COMPONENT(DisplayComponent);

void DisplayComponent::setSegment(const fl::ObjectRef& segment, const fl::AssetPath& path) {
    fl::GameObject* obj = segment.get();
    if (!obj) return;
    auto* renderer = obj->getComponent<fl::MeshRenderer>();
    if (!renderer) return;
    renderer->setMaterials({world().service<fl::MaterialLibrary>().get(path, *this)});
}

// An index past the end of the list is skipped, so a digit set up with fewer segment objects still
// shows those it has.
void DisplayComponent::setSegment(const std::vector<fl::ObjectRef>& list, size_t index, bool lit) {
    if (index < list.size()) setSegment(list[index], lit ? Active : Unactive);
}

void DisplayComponent::UpdateOutput() {
    if (IsActive) {
        // Truncation comes before the range test, so 9.7 shows 9 and -0.5 shows 0, while 10 and -1
        // fall outside.
        const float f = std::trunc(Input_Digit);
        // Outside 0..9 (or not a number) the segments keep what they show.
        if (f >= 0.0f && f <= 9.0f) {
            const auto& row = kFigures[static_cast<size_t>(f)];
            for (size_t i = 0; i < 3; ++i) setSegment(HorizontalElements, i, row[i]);
            // Vertical entries follow the three horizontal ones in a row, hence 3 + i: figure 1
            // has entries 4 and 6 true, which lights upper right and lower right.
            for (size_t i = 0; i < 4; ++i) setSegment(VerticalElements, i, row[3 + i]);
        }
    } else {
        for (const auto& segment : HorizontalElements) setSegment(segment, Unactive);
        for (const auto& segment : VerticalElements) setSegment(segment, Unactive);
    }
    // Runs for a number out of range too, so the point can change while the figure stays; a blank
    // digit turns it off whatever `UseDot` says.
    setSegment(DotPixel, UseDot && IsActive ? Active : Unactive);
}
