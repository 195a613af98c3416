#include "platform/Share.h"

#include <utility>

#include <fmt/format.h>

#include "platform/Settings.h"

namespace fl {

std::string unsafeAddressReason(std::string_view address) {
    if (address.empty()) return "it is empty";
    constexpr std::string_view scheme = "https://";
    if (address.substr(0, scheme.size()) != scheme) return "it does not start with https://";
    const std::string_view rest = address.substr(scheme.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#' || rest.front() == ':')
        return "it names no host";
    constexpr std::string_view allowed = "-._~:/?#&=+,%";
    for (const char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        allowed.find(ch) != std::string_view::npos;
        if (ok) continue;
        // The character itself is named only when printable, so the error stays one line.
        if (c > 0x20 && c < 0x7f) return fmt::format("it holds the character '{}'", ch);
        return fmt::format("it holds the byte 0x{:02X}", c);
    }
    return "";
}

std::string shareLinkFromSettings(World& world, std::string_view path, std::optional<int> number) {
    Settings& settings = world.service<Settings>();
    const bool present = settings.has("shareBaseUrl");
    const std::string base = settings.get("shareBaseUrl");
    // A missing key has just been reported by the settings themselves.
    if (!present) return "";
    if (const std::string reason = unsafeAddressReason(base); !reason.empty()) {
        world.reportError(fmt::format("{}: shareBaseUrl is not a usable https address ({}); nothing is shared",
                                      settings.file().string(), reason));
        return "";
    }
    std::string link = base + std::string(path);
    if (number) link += std::to_string(*number);
    return link;
}

std::unique_ptr<ShareService> ShareService::makeDefault(World&) { return std::make_unique<FakeShareService>(); }

ShareResult FakeShareService::nextResult(bool initialized) {
    // A queued result is used up even when the share is refused, so tests stay in step with their queue.
    ShareResult result = defaultResult;
    if (!queued_.empty()) {
        result = std::move(queued_.front());
        queued_.pop_front();
    }
    if (!initialized) result = ShareResult{false, "share service not initialised", ""};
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
}

} // namespace fl
