#pragma once
// Sharing on the desktop: the social network's web share page opens in the player's browser, with the
// link appended URL-encoded to the page address of setting "sharePageUrl" (empty by default: sharing is
// then not configured; one that fails unsafeAddressReason is refused with an error and starts nothing).
// Only links on the checked "shareBaseUrl" (shareBaseFromSettings) go out: any other link, or one that
// fails unsafeAddressReason, is refused with an error. The browser is started with
// posix_spawnp("xdg-open") — never through a shell — and the process is reaped with waitpid(WNOHANG) in
// a frame hook, so every callback runs on the main thread inside a frame, never inside shareLink. A
// browser that could not be started is an error; otherwise a success without a post id (the web page
// tells the game nothing more).
// Internal to platform/sdl: game code never includes it.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/Share.h"

namespace fl {

class DesktopShare final : public ShareService, public FrameHook {
public:
    explicit DesktopShare(World& world);
    ~DesktopShare() override;
    DesktopShare(const DesktopShare&) = delete;
    DesktopShare& operator=(const DesktopShare&) = delete;

    // Nothing to start for a web page; counted only.
    void init() override { ++initCount_; }
    // Opens the share page for `request.contentUrl`; `callback` gets the outcome in a later frame.
    void shareLink(const ShareRequest& request, ShareCallback callback) override;
    // Whether "sharePageUrl" is set and passes unsafeAddressReason.
    bool canShare() override;

    // Each frame, after the per-frame pass: reaps finished browsers and delivers the outcomes.
    void afterUpdate(World& world) override;

    // Percent-encodes every byte of `text` outside A-Z a-z 0-9 - . _ ~ (upper-case hex).
    static std::string encodeUrlComponent(std::string_view text);
    // The setting that holds the share page address.
    static constexpr const char* pageSetting = "sharePageUrl";
    // How often init was called.
    int initCount() const { return initCount_; }
    // Browsers started and not yet reaped.
    size_t runningCount() const { return running_.size(); }

private:
    // Why `request` may not go out ("" when it may); each reason is one line.
    std::string refusal(const ShareRequest& request, const std::string& page);

    struct Running {
        pid_t pid = 0;
        ShareCallback callback;
    };
    struct Outcome {
        ShareCallback callback;
        ShareResult result;
    };

    World& world_;
    int initCount_ = 0;
    std::vector<Running> running_;
    std::vector<Outcome> ready_;
};

} // namespace fl
