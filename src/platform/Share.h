#pragma once
// Sharing a link through the social network: the game initialises the service once and hands it a link;
// the network shows its own dialog and reports the outcome to a callback on the main thread.
//
// The default service (headless) is a recording fake: it opens no dialog and reaches no network. It
// counts init calls, keeps every request, and answers each share with the next queued result (or the
// default result when the queue is empty). The callback runs at once, inside shareLink, unless results
// are held; held requests are answered by deliverPending() (a test's "the dialog closes now"). Game code
// must not rely on either order: a real network answers later.

#include <deque>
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
    // The headless fake (FakeShareService).
    static std::unique_ptr<ShareService> makeDefault(World& world);

    // Starts the network's SDK; no callbacks. The game calls it once, at start-up.
    virtual void init() = 0;
    // Shows the share dialog for `request`; `callback` gets the outcome when the dialog closes.
    virtual void shareLink(const ShareRequest& request, ShareCallback callback) = 0;
    // Whether this build has somewhere to share to; when false, shareLink answers with an error.
    virtual bool canShare() = 0;
};

class FakeShareService final : public ShareService {
public:
    // What one share asked for; `initialized` tells whether init had been called by then.
    struct Record {
        ShareRequest request;
        bool initialized = false;
    };

    // Counts the call; nothing else starts.
    void init() override { ++initCount_; }
    // Records the request and answers it (at once, or when delivered if results are held). A share before
    // init is answered with the error "share service not initialised", as an SDK would refuse it; one
    // while `configured` is false with "sharing is not configured".
    void shareLink(const ShareRequest& request, ShareCallback callback) override;
    bool canShare() override { return configured; }
    // False plays a build with nowhere to share to.
    bool configured = true;

    // How often init was called.
    int initCount() const { return initCount_; }
    // Every share asked for, in order.
    const std::vector<Record>& requests() const { return requests_; }
    // The result the next share gets (first in, first out); after the queue, `defaultResult`.
    void queueResult(ShareResult result) { queued_.push_back(std::move(result)); }
    ShareResult defaultResult;  // a success without a post id

    // While held, callbacks wait for deliverPending().
    void holdResults(bool hold) { hold_ = hold; }
    // Answers every waiting share in request order; returns how many.
    size_t deliverPending();
    // Shares waiting for deliverPending().
    size_t pendingCount() const { return pending_.size(); }
    // Forgets requests, queued and waiting results and the init count; `configured` is true again.
    void reset();

private:
    ShareResult nextResult(bool initialized);

    int initCount_ = 0;
    std::vector<Record> requests_;
    std::deque<ShareResult> queued_;
    bool hold_ = false;
    std::vector<std::pair<ShareCallback, ShareResult>> pending_;
};

} // namespace fl
