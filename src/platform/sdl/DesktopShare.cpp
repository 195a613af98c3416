/*
 * Shares a link by starting xdg-open on a web page and answering the caller in a later frame.
 * shareLink queues a refusal or failed start in ready_, or parks the callback in running_ beside
 * its process. afterUpdate moves finished processes from running_ to ready_, then calls the
 * callbacks. It runs as a hook of the world, so nothing is answered while the world runs no
 * frames.
 */
#include "platform/sdl/DesktopShare.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/Settings.h"

// POSIX has the program declare this itself; it hands the game's own environment to the browser.
extern char** environ;

namespace fl {

DesktopShare::DesktopShare(World& world) : world_(world) { world_.addHook(this); }

DesktopShare::~DesktopShare() {
    // Unhooked first, so the world does not call afterUpdate on a destroyed object.
    world_.removeHook(this);
    // Browsers still starting are reaped if they are done; their answers are dropped with the service.
    for (const auto& r : running_) {
        int status = 0;
        // WNOHANG keeps shutdown from waiting for a process that is still running.
        waitpid(r.pid, &status, WNOHANG);
    }
}

std::string DesktopShare::encodeUrlComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The worst case, three characters for each byte, so the string never has to grow.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // A plain char may be negative and would give a negative index into hex. Byte 0xC3 gives
        // 12 and 3, so it becomes %C3.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

// Looks at the page address only; shareLink can still refuse the link itself.
bool DesktopShare::canShare() {
    Settings& settings = world_.service<Settings>();
    if (!settings.has(pageSetting)) return false;
    const std::string page = settings.get(pageSetting);
    return !page.empty() && unsafeAddressReason(page).empty();
}

std::string DesktopShare::refusal(const ShareRequest& request, const std::string& page) {
    Settings& settings = world_.service<Settings>();
    if (page.empty()) return "sharing is not configured";
    // The page address reaches the browser as written, so it must be as safe as the link it carries.
    if (const std::string reason = unsafeAddressReason(page); !reason.empty())
        return fmt::format("{}: {} is not a usable https address ({})", settings.source(pageSetting), pageSetting, reason);
    // The game's links are built on the share server's base; nothing else leaves through the browser.
    const std::string base = shareBaseFromSettings(world_);
    // An empty base has to stop here: the prefix test below would compare 0 characters and accept
    // every link.
    if (base.empty()) return "the link is refused: shareBaseUrl is not usable";
    const std::string& link = request.contentUrl;
    if (link.compare(0, base.size(), base) != 0) return "the link is refused: it is not an address on shareBaseUrl";
    if (const std::string reason = unsafeAddressReason(link); !reason.empty())
        return fmt::format("the link is refused: {}", reason);
    return "";
}

void DesktopShare::shareLink(const ShareRequest& request, ShareCallback callback) {
    Settings& settings = world_.service<Settings>();
    const std::string page = settings.has(pageSetting) ? settings.get(pageSetting) : std::string();
    if (std::string reason = refusal(request, page); !reason.empty()) {
        ready_.push_back({std::move(callback), ShareResult{false, std::move(reason), ""}});
        return;
    }
    // Encoding turns the link's own : / ? and & into %3A %2F %3F and %26, so the page address
    // receives it as one value.
    std::string url = page + encodeUrlComponent(request.contentUrl);
    // argv takes pointers to writable char, hence an array rather than a string literal.
    char program[] = "xdg-open";
    char* argv[] = {program, url.data(), nullptr};
    pid_t pid = 0;
    // No shell: the address reaches the browser as one argument, whatever it holds.
    const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    // posix_spawnp returns its error number instead of setting errno, so rc is what strerror gets.
    if (rc != 0) {
        ready_.push_back(
            {std::move(callback), ShareResult{false, fmt::format("cannot start the browser (xdg-open): {}", std::strerror(rc)), ""}});
        return;
    }
    running_.push_back({pid, std::move(callback)});
}

void DesktopShare::afterUpdate(World&) {
    // i moves on only past a running process; erasing brings the next entry to the same index.
    for (size_t i = 0; i < running_.size();) {
        int status = 0;
        // 0 means still running, the pid means reaped, and -1 means it cannot be waited for, with
        // the reason in errno.
        const pid_t done = waitpid(running_[i].pid, &status, WNOHANG);
        if (done == 0) {
            ++i;
            continue;
        }
        ShareResult result;
        if (done < 0) result.error = fmt::format("lost the browser process (xdg-open): {}", std::strerror(errno));
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            result.error = fmt::format("the browser could not be opened (xdg-open exited with status {})", WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            result.error = fmt::format("the browser could not be opened (xdg-open ended by signal {})", WTERMSIG(status));
        ready_.push_back({std::move(running_[i].callback), std::move(result)});
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (ready_.empty()) return;
    // A callback may share again; what it adds is answered in a later frame.
    auto outcomes = std::exchange(ready_, {});
    // Walks the local list, since a callback that shares again may push to ready_ and reallocate
    // it.
    for (auto& o : outcomes)
        if (o.callback) o.callback(o.result);
}

} // namespace fl
