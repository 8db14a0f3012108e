#include "verdict/AnswerCharset.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tarvelin {

namespace {

constexpr std::size_t kMetaWindow = 4096;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
    return lowered;
}

// The charset name that follows "charset" in `text` at `at` (just after the word): optional spaces, "=", optional
// quotes. Empty when there is none.
std::string NameAfterCharset(std::string_view text, std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at >= text.size() || text[at] != '=')
        return {};
    ++at;
    while (at < text.size() &&
           (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '"' || text[at] == '\''))
        ++at;
    std::string name;
    while (at < text.size() && name.size() < 41) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != ':')
            break;
        name += static_cast<char>(std::toupper(c));
        ++at;
    }
    return name.size() > 40 ? std::string{} : name;
}

// The names browsers read otherwise than iconv would.
std::string Canonical(std::string name) {
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "LATIN1" || name == "US-ASCII" || name == "ASCII" ||
        name == "L1" || name == "CP1252" || name == "X-CP1252")
        return "WINDOWS-1252";
    if (name == "UTF8")
        return "UTF-8";
    if (name == "CP1251" || name == "X-CP1251")
        return "WINDOWS-1251";
    return name;
}

std::string HeaderCharset(std::string_view contentType) {
    const std::string lowered = Lowered(contentType);
    const std::size_t at = lowered.find("charset");
    return at == std::string::npos ? std::string{} : NameAfterCharset(lowered, at + 7);
}

std::string MetaCharset(std::string_view bytes) {
    const std::string head = Lowered(bytes.substr(0, std::min(bytes.size(), kMetaWindow)));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        const std::size_t end = std::min(head.find('>', at), head.size());
        const std::string_view tag = std::string_view(head).substr(at, end - at);
        if (const std::size_t word = tag.find("charset"); word != std::string_view::npos) {
            if (std::string name = NameAfterCharset(tag, word + 7); !name.empty())
                return name;
        }
        at = end;
    }
    return {};
}

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

std::string RepairedUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (const std::size_t length = Utf8SequenceLength(bytes, at); length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out += kReplacement;
            ++at;
        }
    }
    return out;
}

std::string_view WithoutBom(std::string_view bytes) {
    for (std::string_view bom : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (bytes.starts_with(bom))
            return bytes.substr(bom.size());
    }
    return bytes;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII, eight bytes at a time.
        while (at + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, 8);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            at += 8;
        }
        if (at >= bytes.size())
            break;
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string AnswerCharset(std::string_view bytes, std::string_view contentType) {
    if (std::string name = HeaderCharset(contentType); !name.empty())
        return Canonical(std::move(name));
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    if (std::string name = MetaCharset(bytes); !name.empty())
        return Canonical(std::move(name));
    // The bytes may be the start of a longer answer: a sequence cut off at the end does not count against UTF-8.
    std::size_t end = bytes.size();
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(bytes[end - 1]) & 0x80) != 0; ++back) {
        --end;
        if ((static_cast<unsigned char>(bytes[end]) & 0xC0) == 0xC0)
            break;
    }
    return IsValidUtf8(bytes.substr(0, end)) || IsValidUtf8(bytes) ? "UTF-8" : "WINDOWS-1252";
}

std::string AnswerToUtf8(std::string_view bytes, const std::string& charset) {
    bytes = WithoutBom(bytes);
    if (charset == "UTF-8")
        return RepairedUtf8(bytes);
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        converter = iconv_open("UTF-8", "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return RepairedUtf8(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[16384];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that does not decode (or a sequence cut off at the end): one replacement, then go on.
            out += kReplacement;
            ++in;
            --inLeft;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    // Stateful and multi-byte charsets can still leave something odd; the result must be valid UTF-8.
    return IsValidUtf8(out) ? out : RepairedUtf8(out);
}

} // namespace tarvelin
