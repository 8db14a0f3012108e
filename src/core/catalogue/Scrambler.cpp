#include "catalogue/Scrambler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvelin {

namespace {

// The keys of positions 0 to 4 of a line; position i uses keys[i mod 5].
std::array<std::uint8_t, 5> KeysOfLine(std::uint8_t key) {
    return {key, static_cast<std::uint8_t>(key + 1), static_cast<std::uint8_t>(key + 2),
            static_cast<std::uint8_t>(key + 3), static_cast<std::uint8_t>(key + 4)};
}

// A digit's value by its code: '0'..'9' count from '0', everything above '9' from 'A' - 10. Codes below '0' give
// a negative value, which no pair accepts.
constexpr int DigitValue(int code) {
    return code <= '9' ? code - 48 : code - 55;
}

// The reader converts every digit of the catalogue, so a pair is two table look-ups and a sum: the first digit's
// table holds 16 * value, the second's the value, and a digit that can never be part of a byte holds a large
// negative number. A pair makes a byte exactly when the sum lies from 0 to 255.
constexpr int kNoDigit = -4096;
constexpr std::array<std::int16_t, 256> kFirstDigit = [] {
    std::array<std::int16_t, 256> values{};
    for (int code = 0; code < 256; ++code) {
        const int value = DigitValue(code);
        values[static_cast<std::size_t>(code)] =
            static_cast<std::int16_t>(value < 0 || value > 15 ? kNoDigit : 16 * value);
    }
    return values;
}();
constexpr std::array<std::int16_t, 256> kSecondDigit = [] {
    std::array<std::int16_t, 256> values{};
    for (int code = 0; code < 256; ++code) {
        const int value = DigitValue(code);
        values[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(value < 0 ? kNoDigit : value);
    }
    return values;
}();

// The pair's byte, or a value outside 0..255 when the pair makes none.
inline int PairValue(unsigned char first, unsigned char second) {
    return kFirstDigit[first] + kSecondDigit[second];
}

// The same for all 65,536 pairs at once, indexed by the two digits read together as one 16-bit number (in the
// machine's byte order): one load and one look-up per pair in the reader's hot loop. Only the entries of real
// digit pairs are touched when reading a sound file, a few kilobytes of the table.
const std::int16_t* PairTable() {
    static const std::vector<std::int16_t> table = [] {
        std::vector<std::int16_t> values(256 * 256);
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                const unsigned char pair[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
                std::uint16_t index = 0;
                std::memcpy(&index, pair, 2);
                values[index] = static_cast<std::int16_t>(PairValue(pair[0], pair[1]));
            }
        }
        return values;
    }();
    return table.data();
}

// Pairs `from` to `count` - 1 by the full digit rule. Any pair outside 0..255 leaves bits above the low eight in
// `outside`, which is checked once at the end of the line.
bool UnscramblePairs(const unsigned char* digits, std::size_t from, std::size_t count, std::uint8_t key,
                     unsigned char* out) {
    const std::int16_t* pairs = PairTable();
    auto pair = [&](std::size_t index) {
        std::uint16_t twoDigits = 0;
        std::memcpy(&twoDigits, digits + 2 * index, 2);
        return static_cast<int>(pairs[twoDigits]);
    };
    const auto keys = KeysOfLine(key);
    int outside = 0;
    std::size_t j = from;
    std::size_t k = j % 5;
    // Up to the next multiple of five, so that the unrolled loop below starts with the key itself.
    for (; j < count && k != 0; ++j, k = k == 4 ? 0 : k + 1) {
        const int value = pair(j);
        outside |= value;
        out[j] = static_cast<unsigned char>(value ^ keys[k]);
    }
    for (; j + 5 <= count; j += 5) {
        const int v0 = pair(j);
        const int v1 = pair(j + 1);
        const int v2 = pair(j + 2);
        const int v3 = pair(j + 3);
        const int v4 = pair(j + 4);
        outside |= v0 | v1 | v2 | v3 | v4;
        out[j] = static_cast<unsigned char>(v0 ^ keys[0]);
        out[j + 1] = static_cast<unsigned char>(v1 ^ keys[1]);
        out[j + 2] = static_cast<unsigned char>(v2 ^ keys[2]);
        out[j + 3] = static_cast<unsigned char>(v3 ^ keys[3]);
        out[j + 4] = static_cast<unsigned char>(v4 ^ keys[4]);
    }
    for (k = 0; j < count; ++j, ++k) {
        const int value = pair(j);
        outside |= value;
        out[j] = static_cast<unsigned char>(value ^ keys[k]);
    }
    return (outside & ~0xFF) == 0;
}

#if defined(__SSE2__)
// Sixteen pairs at a time, for lines made of upper-case hexadecimal digits, which is what ScrambleLine writes; such
// pairs always make a byte. Any other character (a damaged line, or the lower-case digits that the rule lets pass in
// places) is left to UnscramblePairs, which applies the full rule.
class PairBlocks {
public:
    explicit PairBlocks(std::uint8_t key) : m_baseKey(_mm_set1_epi8(static_cast<char>(key))) {}

    // Decodes pairs j to j + 15 (the 32 digits from digits + 2 * j) into out + j to out + j + 15, whatever the
    // digits are, and returns a mask with bit i set when digit 2 * j + i is an upper-case hexadecimal digit. The
    // bytes written are right only for pairs whose two bits are set. `phase` is j mod 5.
    std::uint32_t Decode(const unsigned char* digits, std::size_t j, std::size_t phase, unsigned char* out) const {
        std::uint32_t valid = 0;
        const __m128i first = Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 2 * j)), valid, 0);
        const __m128i second =
            Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 2 * j + 16)), valid, 16);
        const __m128i bytes = _mm_packus_epi16(BytesOfPairs(first), BytesOfPairs(second));
        const __m128i keys =
            _mm_add_epi8(m_baseKey, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOffsets + phase)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_xor_si128(bytes, keys));
        return valid;
    }

    // The phase of the block after one at `phase`: sixteen positions on, one more in the cycle of five.
    static std::size_t NextPhase(std::size_t phase) { return phase == 4 ? 0 : phase + 1; }

private:
    // Key offsets of positions 0 to 19: the offsets of the block at j start at entry j mod 5.
    static constexpr unsigned char kOffsets[32] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0,
                                                   1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1};

    // Nibble values of 16 digits; the lanes that are digits are set in `valid` from bit `shift` on. Codes from 128
    // up are negative as signed bytes and so fall below '0'.
    static __m128i Nibbles(__m128i text, std::uint32_t& valid, int shift) {
        const __m128i isDigit =
            _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(text, _mm_set1_epi8('9' + 1)));
        const __m128i isLetter =
            _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(text, _mm_set1_epi8('F' + 1)));
        valid |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))) << shift;
        return _mm_sub_epi8(_mm_sub_epi8(text, _mm_set1_epi8('0')),
                            _mm_and_si128(isLetter, _mm_set1_epi8('A' - '9' - 1)));
    }

    // Each 16-bit lane holds one pair: the first digit in its low byte, the second in its high byte.
    static __m128i BytesOfPairs(__m128i values) {
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4),
                            _mm_srli_epi16(values, 8));
    }

    __m128i m_baseKey;
};

// Whole blocks of sixteen pairs while they are all upper-case digits; returns how many pairs it did.
std::size_t UnscrambleUpperCasePairs(const unsigned char* digits, std::size_t count, std::uint8_t key,
                                     unsigned char* out) {
    const PairBlocks blocks(key);
    std::size_t j = 0;
    for (std::size_t phase = 0; j + 16 <= count; j += 16, phase = PairBlocks::NextPhase(phase)) {
        if (blocks.Decode(digits, j, phase, out) != 0xFFFFFFFF)
            break;
    }
    return j;
}

// The same over the whole line, the last block reaching past its end into the caller's padding: a short line is
// one or two blocks and no pair is left to the rule-by-rule loop unless a block holds another character.
std::size_t UnscramblePaddedUpperCasePairs(const unsigned char* digits, std::size_t count, std::uint8_t key,
                                           unsigned char* out) {
    const PairBlocks blocks(key);
    std::size_t j = 0;
    std::size_t phase = 0;
    for (; j + 16 <= count; j += 16, phase = PairBlocks::NextPhase(phase)) {
        if (blocks.Decode(digits, j, phase, out) != 0xFFFFFFFF)
            return j;
    }
    if (j == count)
        return j;
    // Fewer than sixteen pairs are left: only their digits count.
    const std::uint32_t wanted = (std::uint32_t{1} << (2 * (count - j))) - 1;
    return (blocks.Decode(digits, j, phase, out) & wanted) == wanted ? count : j;
}
#else
std::size_t UnscrambleUpperCasePairs(const unsigned char*, std::size_t, std::uint8_t, unsigned char*) {
    return 0;
}
std::size_t UnscramblePaddedUpperCasePairs(const unsigned char*, std::size_t, std::uint8_t, unsigned char*) {
    return 0;
}
#endif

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
    if (value < 0 || value > 255)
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
    const auto* digits = reinterpret_cast<const unsigned char*>(scrambled.data());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const std::size_t done = UnscrambleUpperCasePairs(digits, count, key, out);
    return UnscramblePairs(digits, done, count, key, out);
}

bool UnscramblePaddedLine(std::string_view scrambled, std::uint8_t key, char* plain) {
    if (scrambled.size() % 2 != 0 || scrambled.size() > kMaxScrambledLine || key > kMaxDataFileKey)
        return false;
    const std::size_t count = scrambled.size() / 2;
    const auto* digits = reinterpret_cast<const unsigned char*>(scrambled.data());
    auto* out = reinterpret_cast<unsigned char*>(plain);
    const std::size_t done = UnscramblePaddedUpperCasePairs(digits, count, key, out);
    return done == count || UnscramblePairs(digits, done, count, key, out);
}

std::optional<std::string> UnscrambleLine(std::string_view scrambled, std::uint8_t key) {
    std::string plain;
    if (!UnscrambleLineInto(scrambled, key, plain))
        return std::nullopt;
    return plain;
}

} // namespace tarvelin
