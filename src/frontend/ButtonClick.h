#pragma once
// A hook for a button's click animation state; it holds nothing and does nothing, so scenes that carry
// it load and behave as without it.

#include "platform/Engine.h"

class ButtonClick : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ButtonClick>& c);
};
