#pragma once
// Sharing a link through the social network: the game initialises the service once and hands it a link;
// the network shows its own dialog and reports the outcome to a callback on the main thread.
//
// Without a backend the service is a recording fake (platform/headless/FakeShareService.h) that answers
// at once or when a test says so; game code must not rely on either order: a real network answers later.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/World.h"

namespace fl {

struct ShareRequest {
    std::string contentUrl;   // the web address shared
    std::string title;
    std::string description;
    std::optional<std::string> pictureUrl;
};

struct ShareResult {
    bool cancelled = false;
    std::string error;   // empty when the share went through
    std::string postId;  // the created post, when the network tells it
};

using ShareCallback = std::function<void(const ShareResult&)>;

// Why `address` may not be handed to a browser or the network, or "" when it may: it must start with
// "https://", name a host, and hold only letters, digits and - . _ ~ : / ? # & = + , % (nothing a shell,
// a command line or a log line could misread: no spaces, quotes, ; $ ( ) ` backslash @, control or non-ASCII bytes).
std::string unsafeAddressReason(std::string_view address);

// Why `base` may not serve as the share server's base address, or "" when it may: it must pass
// unsafeAddressReason, name a plain host (letters, digits, - and .) with at most a numeric port, carry
// no query or fragment, and end with "/", so every link built on it stays on that host.
std::string unsafeShareBaseReason(std::string_view base);

// Setting "shareBaseUrl" when it passes unsafeShareBaseReason. Empty otherwise, with one error naming
// where the value came from (the settings file or the environment variable) and the key.
std::string shareBaseFromSettings(World& world);

// The share link: the checked "shareBaseUrl", then `path`, then `number` in decimal when given. Empty
// (and reported by shareBaseFromSettings) when the base address is not usable.
std::string shareLinkFromSettings(World& world, std::string_view path, std::optional<int> number);

class ShareService : public Service {
public:
    // A world without a backend: the headless fake (made in platform/headless, see World.h).
    static std::unique_ptr<ShareService> makeDefault(World& world);

    // Starts the network's SDK; no callbacks. The game calls it once, at start-up.
    virtual void init() = 0;
    // Shows the share dialog for `request`; `callback` gets the outcome when the dialog closes.
    virtual void shareLink(const ShareRequest& request, ShareCallback callback) = 0;
    // Whether this build has somewhere to share to; when false, shareLink answers with an error.
    virtual bool canShare() = 0;
};

} // namespace fl
