/*
 * Once per frame this reads the rig's three measured flags and gives each row its "measured"
 * picture the first time its flag is seen set; without a rig the frame changes nothing.
 */
#include "tools/MultimeterTableScript.h"

#include "bomb/BombRig.h"

void MultimeterTableScript::reflect(fl::ClassBuilder<MultimeterTableScript>& c) {
    c.field("bombRig", &MultimeterTableScript::bombRig)
        .field("row1", &MultimeterTableScript::row1)
        .field("row2", &MultimeterTableScript::row2)
        .field("row3", &MultimeterTableScript::row3)
        .field("measured1", &MultimeterTableScript::measured1)
        .field("measured2", &MultimeterTableScript::measured2)
        .field("measured3", &MultimeterTableScript::measured3)
        .field("table", &MultimeterTableScript::table);
}
FL_REGISTER_COMPONENT(MultimeterTableScript);

namespace {

// The row is marked before its image is looked up, so a row without an image counts as switched
// and is not tried again.
void mark(bool measured, const fl::Ref<fl::Image>& row, const fl::AssetPath& picture, bool& marked) {
    if (!measured || marked) return;
    marked = true;
    if (fl::Image* image = row.get()) image->setOverrideSprite(picture);
}

} // namespace

void MultimeterTableScript::update() {
    const BombRig* rig = bombRig.get();
    if (!rig) return;
    mark(rig->firstMeasured, row1, measured1, marked_[0]);
    mark(rig->secondMeasured, row2, measured2, marked_[1]);
    mark(rig->thirdMeasured, row3, measured3, marked_[2]);
}
