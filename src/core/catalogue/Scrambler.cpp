#include "catalogue/Scrambler.h"

#include <array>

namespace tarvelin {

namespace {

// The key of position i is key + (i mod 5), counted from the start of every line.
class KeySequence {
public:
    explicit KeySequence(std::uint8_t key) : m_first(key), m_current(key) {}
    std::uint8_t Next() {
        const std::uint8_t value = m_current;
        m_current = m_current + 1 > m_first + 4 ? m_first : static_cast<std::uint8_t>(m_current + 1);
        return value;
    }

private:
    std::uint8_t m_first;
    std::uint8_t m_current;
};

// A digit's value by its code, as the format defines it: '0'..'9' count from '0', everything above '9' from 'A' - 10.
int DigitValue(unsigned char digit) { return digit <= '9' ? digit - 48 : digit - 55; }

} // namespace

std::string NibbleToHexDigit(std::int16_t value) {
    if (value < 0 || value > 15)
        return {};
    return std::string(1, "0123456789ABCDEF"[value]);
}

std::string ByteToHexPair(std::uint8_t value) {
    return NibbleToHexDigit(static_cast<std::int16_t>(value / 16)) +
           NibbleToHexDigit(static_cast<std::int16_t>(value & 0x0F));
}

std::string BytesToHex(const std::uint8_t* bytes, std::size_t count) {
    std::string hex;
    hex.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
        hex += ByteToHexPair(bytes[i]);
    return hex;
}

std::optional<std::uint8_t> HexPairToByte(std::string_view pair) {
    if (pair.size() != 2)
        return std::nullopt;
    const int high = DigitValue(static_cast<unsigned char>(pair[0]));
    const int low = DigitValue(static_cast<unsigned char>(pair[1]));
    if (high < 0 || high > 255 || low < 0 || low > 255)
        return std::nullopt;
    const int value = 16 * high + low;
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::string> ScrambleLine(std::string_view plain, std::uint8_t key) {
    if (plain.size() > kMaxPlainLine)
        return std::nullopt;
    std::array<std::uint8_t, kMaxPlainLine> buffer{};
    KeySequence keys(key);
    for (std::size_t i = 0; i < plain.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(static_cast<unsigned char>(plain[i]) ^ keys.Next());
    return BytesToHex(buffer.data(), plain.size());
}

std::optional<std::string> UnscrambleLine(std::string_view scrambled, std::uint8_t key) {
    // A lone last digit cannot come from ScrambleLine; such a line is refused like any other damaged one.
    if (scrambled.size() % 2 != 0 || scrambled.size() / 2 > kMaxPlainLine)
        return std::nullopt;
    std::string plain(scrambled.size() / 2, '\0');
    KeySequence keys(key);
    for (std::size_t j = 0; j < plain.size(); ++j) {
        const auto byte = HexPairToByte(scrambled.substr(2 * j, 2));
        if (!byte)
            return std::nullopt;
        plain[j] = static_cast<char>(*byte ^ keys.Next());
    }
    return plain;
}

} // namespace tarvelin
