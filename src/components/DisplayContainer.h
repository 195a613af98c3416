#pragma once
// A bomb's seven-segment display: turns a time in seconds into hours, minutes and seconds and sets up
// to six digits, right to left, with a point after the hours and after the minutes. The bomb rig writes
// InputTimeInSeconds and calls UpdateAllDisplays; its StopDisplay clears IsOn.

#include <vector>

#include "platform/Engine.h"

class DisplayComponent;

class DisplayContainer : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<DisplayContainer>& c);

    // Digit objects (each with a DisplayComponent), right to left: seconds units, seconds tens, minutes
    // units, minutes tens, hours units, hours tens.
    std::vector<fl::ObjectRef> DisplaysList;
    float InputTimeInSeconds = 0.0f;
    // Materials for digits that have none of their own.
    fl::AssetPath DefaltUnactive;
    fl::AssetPath DefaltActive;
    // When false, every digit is blank.
    bool IsOn = true;

    // Converts InputTimeInSeconds and updates every digit.
    void UpdateAllDisplays();

    // The digits as they stand go dark and light again `blinkCount` times, `blinkPeriod` seconds a
    // blink, with the blink sound each time they light (a defused bomb's frozen timer); then they stay.
    void blinkFrozen();
    // Seconds between the digits going dark and going dark again; blinks per blinkFrozen.
    float blinkPeriod = 0.5f;
    int blinkCount = 4;
    // Blinks still to come (0 when not blinking); whether the digits are dark in the current blink.
    int blinksLeft() const { return blinksLeft_; }
    bool blinkDark() const { return blinkDark_; }

protected:
    void update() override;

    void start() override;

private:
    void showDigits(bool lit);
    int blinksLeft_ = 0;
    bool blinkDark_ = false;
    float blinkClock_ = 0.0f;
    fl::ObjectRef audioManager_;
    // Lights every digit and hands out the default materials, once. The rig may draw the start time
    // before this display's own start step has run, so drawing prepares too.
    void prepare();
    DisplayComponent* digit(size_t index) const;
    bool prepared_ = false;
};
