#include "platform/headless/FakeShareService.h"

#include <utility>

namespace fl {

ShareResult FakeShareService::nextResult(bool initialized) {
    // A queued result is used up even when the share is refused, so tests stay in step with their queue.
    ShareResult result = defaultResult;
    if (!queued_.empty()) {
        result = std::move(queued_.front());
        queued_.pop_front();
    }
    if (!initialized) result = ShareResult{false, "share service not initialised", ""};
    else if (!configured) result = ShareResult{false, "sharing is not configured", ""};
    return result;
}

void FakeShareService::shareLink(const ShareRequest& request, ShareCallback callback) {
    const bool initialized = initCount_ > 0;
    requests_.push_back({request, initialized});
    ShareResult result = nextResult(initialized);
    if (hold_) {
        pending_.emplace_back(std::move(callback), std::move(result));
        return;
    }
    if (callback) callback(result);
}

size_t FakeShareService::deliverPending() {
    // A callback may share again; what it adds waits for the next delivery.
    auto waiting = std::exchange(pending_, {});
    for (auto& [callback, result] : waiting)
        if (callback) callback(result);
    return waiting.size();
}

void FakeShareService::reset() {
    initCount_ = 0;
    requests_.clear();
    queued_.clear();
    pending_.clear();
    hold_ = false;
    configured = true;
}

} // namespace fl
