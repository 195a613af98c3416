#pragma once
// The share service of tests and the headless runner (see platform/Share.h): a recording fake that opens
// no dialog and reaches no network. It counts init calls, keeps every request, and answers each share with
// the next queued result (or the default result when the queue is empty). The callback runs at once,
// inside shareLink, unless results are held; held requests are answered by deliverPending() (a test's
// "the dialog closes now").

#include <deque>
#include <utility>
#include <vector>

#include "platform/Share.h"

namespace fl {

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
