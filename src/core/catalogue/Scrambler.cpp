#include "catalogue/Scrambler.h"

#include <array>

namespace tarvelin {

namespace {

// The keys of positions 0 to 4 of a line; position i uses keys[i mod 5].
std::array<std::uint8_t, 5> KeysOfLine(std::uint8_t key) {
    return {key, static_cast<std::uint8_t>(key + 1), static_cast<std::uint8_t>(key + 2),
            static_cast<std::uint8_t>(key + 3), static_cast<std::uint8_t>(key + 4)};
}

// A digit's value by its code: '0'..'9' count from '0', everything above '9' from 'A' - 10. Codes below '0' give
// a negative value, which no pair accepts. A table, since the reader converts every digit of the catalogue.
constexpr std::array<std::int16_t, 256> kDigitValues = [] {
    std::array<std::int16_t, 256> values{};
    for (int code = 0; code < 256; ++code)
        values[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(code <= '9' ? code - 48 : code - 55);
    return values;
}();

// -1 when the pair does not make a byte.
inline int PairValue(unsigned char first, unsigned char second) {
    const int high = kDigitValues[first];
    const int low = kDigitValues[second];
    if (high < 0 || low < 0)
        return -1;
    const int value = 16 * high + low;
    return value > 255 ? -1 : value;
}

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
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex(count * 2, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

std::optional<std::uint8_t> HexPairToByte(std::string_view pair) {
    if (pair.size() != 2)
        return std::nullopt;
    const int value = PairValue(static_cast<unsigned char>(pair[0]), static_cast<unsigned char>(pair[1]));
    if (value < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::string> ScrambleLine(std::string_view plain, std::uint8_t key) {
    if (plain.size() > kMaxPlainLine || key > kMaxDataFileKey)
        return std::nullopt;
    std::array<std::uint8_t, kMaxPlainLine> buffer{};
    const auto keys = KeysOfLine(key);
    for (std::size_t i = 0; i < plain.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(static_cast<unsigned char>(plain[i]) ^ keys[i % 5]);
    return BytesToHex(buffer.data(), plain.size());
}

bool UnscrambleLineInto(std::string_view scrambled, std::uint8_t key, std::string& plain) {
    if (scrambled.size() % 2 != 0 || scrambled.size() > kMaxScrambledLine || key > kMaxDataFileKey)
        return false;
    const std::size_t count = scrambled.size() / 2;
    plain.resize(count);
    const auto keys = KeysOfLine(key);
    const auto* digits = reinterpret_cast<const unsigned char*>(scrambled.data());
    std::size_t keyIndex = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const int value = PairValue(digits[2 * j], digits[2 * j + 1]);
        if (value < 0)
            return false;
        plain[j] = static_cast<char>(value ^ keys[keyIndex]);
        keyIndex = keyIndex == 4 ? 0 : keyIndex + 1;
    }
    return true;
}

std::optional<std::string> UnscrambleLine(std::string_view scrambled, std::uint8_t key) {
    std::string plain;
    if (!UnscrambleLineInto(scrambled, key, plain))
        return std::nullopt;
    return plain;
}

} // namespace tarvelin
