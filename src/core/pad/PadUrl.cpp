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

// Scheme and host lower-cased, the rest as it stands.
std::string Normalised(std::string_view url) {
    std::string text(url);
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
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

bool SameUrl(std::string_view a, std::string_view b) {
    return Normalised(a) == Normalised(b);
}

} // namespace tarvelin
