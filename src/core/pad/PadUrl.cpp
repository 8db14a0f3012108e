/*
 * Trims, checks and compares URLs. Both checks match the scheme whatever its case, then look at
 * the character after it to see that a host can begin there. The comparison rewrites both
 * addresses into one spelling and compares the results. Neither the checks nor the comparison
 * trims, so surrounding spaces must be removed first.
 */
#include "pad/PadUrl.h"

#include <algorithm>
#include <cctype>

namespace tarvelin {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only `text` is lower-cased, so a capital letter in `prefix` would never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) { return p == Lower(t); });
}

// The scheme's length including "://" when `text` starts with one of `schemes`; 0 otherwise.
std::size_t SchemeLength(std::string_view text, std::initializer_list<std::string_view> schemes) {
    for (const std::string_view scheme : schemes) {
        if (StartsWithNoCase(text, scheme))
            return scheme.size();
    }
    return 0;
}

// Scheme and host lower-cased; spaces, control and non-ASCII bytes percent-encoded as a link is sent, and every
// escape in upper case: "HTTP://Host/%c3%a4 b" and "http://host/\xC3\xA4%20b" are one address.
std::string Normalised(std::string_view url) {
    std::string text;
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t at = 0; at < url.size(); ++at) {
        const auto byte = static_cast<unsigned char>(url[at]);
        if (byte <= 0x20 || byte >= 0x7f) {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0f];
        } else if (byte == '%' && at + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[at + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(url[at + 2]))) {
            // An existing escape is neither encoded again nor decoded: "%c3" becomes "%C3", but
            // "%41" and "A" stay different. A "%" without two hex digits after it is copied as it
            // is.
            text += '%';
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(url[at + 1])));
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(url[at + 2])));
            at += 2;
        } else {
            text += url[at];
        }
    }
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return text;
    const std::size_t hostEnd = text.find_first_of("/?#", schemeEnd + 3);
    const std::size_t end = hostEnd == std::string::npos ? text.size() : hostEnd;
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), text.begin(), Lower);
    return text;
}

} // namespace

std::string TrimmedPadUrl(std::string_view typed) {
    while (!typed.empty() && IsSpace(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && IsSpace(typed.back()))
        typed.remove_suffix(1);
    return std::string(typed);
}

std::string PadUrlProblem(std::string_view url) {
    const std::size_t scheme = SchemeLength(url, {"http://", "https://"});
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/')
        return kPadUrlIncomplete;
    return {};
}

bool IsWebUrl(std::string_view text) {
    const std::size_t scheme = SchemeLength(text, {"http://", "https://", "ftp://"});
    if (scheme == 0 || text.size() == scheme || text[scheme] == '/' || text[scheme] == '?' || text[scheme] == '#')
        return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

bool SameUrl(std::string_view a, std::string_view b) {
    return Normalised(a) == Normalised(b);
}

} // namespace tarvelin
