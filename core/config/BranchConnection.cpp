#include "core/config/BranchConnection.h"

#include <algorithm>

#include "core/text/TextCodec.h"

namespace vorn {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four decimal numbers 0..255 of one to three digits, joined by dots.
bool IsIpv4Address(std::string_view text) {
    for (int part = 1;; ++part) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && digits < 4 && IsDigit(text[digits]))
            value = value * 10 + (text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        text.remove_prefix(digits);
        if (part == 4)
            return text.empty();
        if (text.empty() || text.front() != '.')
            return false;
        text.remove_prefix(1);
    }
}

// The 16-bit groups of a run of groups joined by single colons (none when the
// run is empty); -1 when a group is not 1 to 4 hex digits. An IPv4 address
// may end the run when `ipv4Last`, as two groups.
int GroupCount(std::string_view run, bool ipv4Last) {
    if (run.empty())
        return 0;
    for (int count = 0;;) {
        const std::size_t colon = run.find(':');
        const std::string_view group = run.substr(0, colon);
        if (colon == std::string_view::npos && ipv4Last && group.find('.') != group.npos)
            return IsIpv4Address(group) ? count + 2 : -1;
        if (group.empty() || group.size() > 4 ||
            !std::all_of(group.begin(), group.end(), IsHexDigit))
            return -1;
        ++count;
        if (colon == std::string_view::npos)
            return count;
        run.remove_prefix(colon + 1);
    }
}

// The text forms of an IPv6 address (RFC 4291, section 2.2), with an optional
// zone ("fe80::1%eth0") as getaddrinfo takes it.
bool IsIpv6Address(std::string_view host) {
    if (const std::size_t percent = host.find('%'); percent != std::string_view::npos) {
        const std::string_view zone = host.substr(percent + 1);
        const auto zoneChar = [](char c) {
            return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                   c == '-' || c == '.';
        };
        if (zone.empty() || !std::all_of(zone.begin(), zone.end(), zoneChar))
            return false;
        host = host.substr(0, percent);
    }
    const std::size_t gap = host.find("::");
    if (gap == std::string_view::npos)
        return GroupCount(host, true) == 8;
    const std::string_view tail = host.substr(gap + 2);
    if (tail.find("::") != std::string_view::npos)
        return false;
    const int before = GroupCount(host.substr(0, gap), false);
    const int after = GroupCount(tail, true);
    return before >= 0 && after >= 0 && before + after <= 7;
}

// What the server keeps of a name (one length byte in the parameter block).
constexpr std::size_t kMaxProcessName = 255;

} // namespace

std::string ConnectionString(const BranchConnectionSettings& settings) {
    if (settings.hostName.empty())
        return settings.database;
    // The client ends the host at its first colon: unbracketed, "::1/3050:x"
    // would read as a local file name.
    const std::string host =
        IsIpv6Address(settings.hostName) ? "[" + settings.hostName + "]" : settings.hostName;
    if (settings.port != 0)
        return host + "/" + std::to_string(settings.port) + ":" + settings.database;
    // Port 0 leaves the choice of port to the client's own default.
    return host + ":" + settings.database;
}

std::string AttachmentProcessName(std::string_view executablePath) {
    const std::string path = Utf8OrWin1252ToUtf8(executablePath);
    if (path.size() <= kMaxProcessName)
        return path;
    const std::size_t slash = path.find_last_of("/\\");
    return CutUtf8(slash == std::string::npos ? std::string_view(path)
                                              : std::string_view(path).substr(slash + 1),
                   kMaxProcessName);
}

AttachmentParameters AttachmentParametersFor(const BranchConnectionSettings& settings) {
    AttachmentParameters parameters;
    parameters.user = std::string(TrimControl(settings.user));
    parameters.password = std::string(TrimControl(settings.password));
    parameters.characterSet = settings.clientCodepage;
    parameters.sqlDialect = 3;
    return parameters;
}

} // namespace vorn
