/*
 * Builds share links from a configured base address and refuses a base that could lead elsewhere.
 * The two checkers are pure functions that return the reason for a refusal, or an empty string
 * when the address passes. The settings-based functions run them on the configured value, report a
 * refusal to the world and return an empty string, which callers must take as "no link".
 */
#include "platform/Share.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "platform/Settings.h"

namespace fl {

std::string unsafeAddressReason(std::string_view address) {
    if (address.empty()) return "it is empty";
    constexpr std::string_view scheme = "https://";
    // The comparison is exact, so a scheme written in capitals is refused too.
    if (address.substr(0, scheme.size()) != scheme) return "it does not start with https://";
    const std::string_view rest = address.substr(scheme.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#' || rest.front() == ':')
        return "it names no host";
    constexpr std::string_view allowed = "-._~:/?#&=+,%";
    for (const char ch : address) {
        // Plain char may be signed; as unsigned, bytes from 0x80 up compare correctly below and
        // print as two hex digits.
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

std::string unsafeShareBaseReason(std::string_view base) {
    // Must come first: cutting off the scheme below relies on it being there.
    if (std::string reason = unsafeAddressReason(base); !reason.empty()) return reason;
    const std::string_view rest = base.substr(std::string_view("https://").size());
    const size_t slash = rest.find('/');
    // With no slash or colon, find gives npos and substr takes all that is left. For "h:8443/x/"
    // after the scheme, the authority is "h:8443", the host "h", the port "8443" and the path
    // "/x/".
    const std::string_view authority = rest.substr(0, slash);
    const size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    auto hostChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; };
    // Anything else before the path (%40, ?, #, ...) could make a browser read another host than the one written.
    if (host.empty() || !std::all_of(host.begin(), host.end(), hostChar) || host.front() == '.' || host.front() == '-' ||
        host.back() == '.' || host.back() == '-')
        return "its host is not a plain host name";
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return "its port is not a number";
    }
    if (slash == std::string_view::npos) return "it does not end with /";
    const std::string_view path = rest.substr(slash);
    if (path.find_first_of("?#") != std::string_view::npos) return "it has a query or fragment";
    if (path.back() != '/') return "it does not end with /";
    return "";
}

std::string shareBaseFromSettings(World& world) {
    Settings& settings = world.service<Settings>();
    // Asked separately because get() returns "" both for a missing key and for one set to empty
    // text; the latter goes on to the check and is reported there as empty.
    const bool present = settings.has("shareBaseUrl");
    const std::string base = settings.get("shareBaseUrl");
    // A missing key has just been reported by the settings themselves.
    if (!present) return "";
    if (const std::string reason = unsafeShareBaseReason(base); !reason.empty()) {
        world.reportError(fmt::format("{}: shareBaseUrl is not a usable https address ({}); nothing is shared",
                                      settings.source("shareBaseUrl"), reason));
        return "";
    }
    return base;
}

std::string shareLinkFromSettings(World& world, std::string_view path, std::optional<int> number) {
    std::string link = shareBaseFromSettings(world);
    if (link.empty()) return "";
    // No separator is added, since an accepted base ends with "/": base "…/", path "p/" and number
    // 7 give "…/p/7".
    link += path;
    if (number) link += std::to_string(*number);
    return link;
}

} // namespace fl
