#pragma once
// A short line over the current view that tells the player what a share button did: the link went to
// the clipboard, or this build has nowhere to share to. The texts and the time on screen are designer
// settings (content/prefabs/ShareNotice.json); the line is a Text on a child object that is shown while
// the notice is up. The share buttons find the first notice of the scene (GameShare.h); a scene without
// one shares silently.
//
// Order: the start step hides the line unless a notice is already up; the per-frame step counts the
// real time down (the notice keeps its pace while the game is paused) and hides the line at 0.

#include <string>

#include "platform/Engine.h"

class ShareNotice : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ShareNotice>& c);

    // The line; its object is shown and hidden with the notice.
    fl::Ref<fl::Text> line;
    // After the share link was put on the clipboard.
    std::string copiedText;
    // When the build has no share page or a share base address it can use.
    std::string notSetUpText;
    // Real seconds the notice stays up.
    float showSeconds = 2.5f;

    // Shows `copiedText` / `notSetUpText` for `showSeconds`, in place of a notice already up.
    void ShowCopied();
    void ShowNotSetUp();
    // Whether the line is on screen now, and what it reads.
    bool showing() const;
    std::string shownText() const;

protected:
    void start() override;
    void update() override;

private:
    void show(const std::string& text);
    void hide();

    float remaining_ = 0.0f;  // real seconds until the line goes
};
