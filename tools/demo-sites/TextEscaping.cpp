/*
 * Turns text into forms that HTML, JSON or another charset can carry. Each public function makes
 * one pass over its input and returns a new string, with no shared state. They treat bytes from
 * 0x80 up differently: EscapeHtml copies them unchanged, JsonString checks them as UTF-8 through
 * Utf8SequenceLength, and EncodedAs hands them to iconv.
 */
#include "TextEscaping.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace tarvelin::demo {

// Output is never scanned again, so the "&" of an inserted entity stays as it is. Input that
// already holds "&lt;" becomes "&amp;lt;".
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it does not start with one.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty; JsonString calls this only with
    // a byte left.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms. Leaving them out here is why the
    // overlong test below covers only lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC.
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not valid UTF-8.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}

void AppendUnicodeEscape(std::string& out, unsigned value) {
    // Room for a backslash, "u", four hex digits and the terminator, which is enough because
    // callers pass single byte values.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
    out += buffer;
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                AppendUnicodeEscape(out, c);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // JSON requires escapes below 0x20; 0x7F is escaped too, though JSON allows it raw.
            if (c < 0x20 || c == 0x7F)
                AppendUnicodeEscape(out, c);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string EncodedAs(std::string_view utf8, const std::string& charset) {
    iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
    // For a charset iconv doesn't know, the text comes back still in UTF-8.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string(utf8);
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char buffer[4096];
    // iconv advances `in` and lowers `inLeft` itself. E2BIG only means the buffer is full, so the
    // next round goes on from there: 10000 ASCII bytes to ISO-8859-1 take three rounds.
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        // Must come before the error branch, so that text converted ahead of a bad character lands
        // before its "?".
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // One character the charset lacks (or a broken byte): a "?" for the whole UTF-8 sequence.
            out += '?';
            // At least one byte is skipped each time, otherwise the outer loop would meet the same
            // byte forever. For "a\xE2\x82\xAC" to ISO-8859-1, "a" is already out and all three
            // remaining bytes are skipped.
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    iconv_close(converter);
    return out;
}

} // namespace tarvelin::demo
