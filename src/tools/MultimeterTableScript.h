#pragma once
// The multimeter's companion table: three rows, each showing its "measured" picture once the rig says
// that measurement was made. Rows never go back during a level.

#include "platform/Engine.h"

class BombRig;

class MultimeterTableScript : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<MultimeterTableScript>& c);

    // The rig whose firstMeasured, secondMeasured and thirdMeasured are shown.
    fl::Ref<BombRig> bombRig;
    fl::Ref<fl::Image> row1;
    fl::Ref<fl::Image> row2;
    fl::Ref<fl::Image> row3;
    // What each row shows once its measurement is made.
    fl::AssetPath measured1;
    fl::AssetPath measured2;
    fl::AssetPath measured3;
    // The table panel itself; nothing here uses it.
    fl::ObjectRef table;

protected:
    void update() override;

private:
    // Rows already switched: each is switched once, so a bad picture is reported once.
    bool marked_[3] = {false, false, false};
};
