#include "catalogue/Scrambler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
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
[[gnu::noinline]] bool UnscramblePairs(const unsigned char* digits, std::size_t from, std::size_t count,
                                       std::uint8_t key, unsigned char* out) {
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

// Room in `plain` that one more line needs in UnscrambleLeadingLines: its longest plain text rounded up to whole
// blocks of 32 pairs, which the unscrambling writes, and the padding its reader may read.
constexpr std::size_t kLeadingLineRoom = (kMaxPlainLine + 31) / 32 * 32 + kUnscramblePadding;

// The end of a common line, once the block of 64 bytes at `from` of it showed a carriage return: `returns` and
// `feeds` have bit i set where byte from + i is a carriage return or a line feed, and `valid` where it is an
// upper-case digit; the blocks before held upper-case digits only. Gives the length of the line and where the next
// one starts, or false for a line that is not a common one.
struct LeadingLineEnd {
    std::size_t length = 0;
    std::size_t next = 0;
};
inline bool EndLeadingLine(const unsigned char* line, std::size_t left, std::size_t from, std::uint64_t returns,
                           std::uint64_t feeds, std::uint64_t valid, LeadingLineEnd& end) {
    const auto at = static_cast<std::size_t>(std::countr_zero(returns));
    const std::uint64_t strays = ~valid & ((std::uint64_t{1} << at) - 1);
    end.length = from + at;
    // The line feed is looked up in the block's mask, which holds it unless the carriage return is the block's last
    // byte; the next start then depends on no further load.
    const bool feed = at < 63 ? ((feeds >> at) & 2) != 0 : line[end.length + 1] == '\n';
    end.next = end.length + 1 + (feed ? 1 : 0);
    return strays == 0 && end.length % 2 == 0 && end.length <= kMaxScrambledLine && end.next < left;
}

// Whether a block of 64 bytes from `from` is still worth looking at for a line's end: it starts in the text and could
// still hold the end of a line that is not too long.
inline bool LeadingLineGoesOn(std::size_t left, std::size_t from) {
    return from < left && from <= kMaxScrambledLine;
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

    // Nibble values of 16 digits; the lanes that are digits are set in `valid` from bit `shift` on. A digit is
    // told by its distance from '0' (at most 9) or from 'A' (at most 5), each counted modulo 256, so that the codes
    // below and from 128 up fall far outside both.
    static __m128i Nibbles(__m128i text, std::uint32_t& valid, int shift) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i fromZero = _mm_sub_epi8(text, _mm_set1_epi8('0'));
        const __m128i fromA = _mm_sub_epi8(text, _mm_set1_epi8('A'));
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_subs_epu8(fromZero, _mm_set1_epi8(9)), zero);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_subs_epu8(fromA, _mm_set1_epi8(5)), zero);
        valid |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))) << shift;
        return _mm_sub_epi8(fromZero, _mm_and_si128(isLetter, _mm_set1_epi8('A' - '9' - 1)));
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

// The same over the whole line, the last block reaching past its end into the caller's padding, with one test of
// the digits at the end instead of one per block; where any pair was not an upper-case one, the rule-by-rule loop
// does the whole line again. Returns what UnscramblePaddedLine returns for a line of `count` pairs, at least one. The
// first two blocks are taken whatever the line's length, which covers nearly every catalogue line without a branch on
// where it ends.
bool UnscramblePaddedBlocks16(const unsigned char* digits, std::size_t count, std::uint8_t key, unsigned char* out) {
    const PairBlocks blocks(key);
    // Bit i of a block's mask stands for its digit i; only the digits of the line count.
    auto digitsOfLine = [count](std::size_t j) {
        const std::size_t left = j < count ? count - j : 0;
        return static_cast<std::uint32_t>((std::uint64_t{1} << (2 * std::min<std::size_t>(left, 16))) - 1);
    };
    std::uint32_t strays = digitsOfLine(0) & ~blocks.Decode(digits, 0, 0, out);
    strays |= digitsOfLine(16) & ~blocks.Decode(digits, 16, 1, out);
    std::size_t phase = 2;
    for (std::size_t j = 32; j < count; j += 16, phase = PairBlocks::NextPhase(phase))
        strays |= digitsOfLine(j) & ~blocks.Decode(digits, j, phase, out);
    return strays == 0 || UnscramblePairs(digits, 0, count, key, out);
}

// Bit i set where byte i of the 64 from `from` is `wanted`.
std::uint64_t BytesEqual64(const unsigned char* from, char wanted) {
    const __m128i pattern = _mm_set1_epi8(wanted);
    auto sixteen = [&](std::size_t offset) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + offset));
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern))));
    };
    return sixteen(0) | sixteen(16) << 16 | sixteen(32) << 32 | sixteen(48) << 48;
}

// UnscrambleLeadingLines 32 pairs at a time, as two blocks of sixteen.
LeadingLines LeadingLinesBlocks16(const unsigned char* text, std::size_t size, std::uint8_t key, unsigned char* plain,
                                  std::size_t plainSize, TextSpan* lines, std::size_t maxLines) {
    const PairBlocks blocks(key);
    LeadingLines found;
    std::size_t used = 0;
    while (found.count < maxLines && used + kLeadingLineRoom <= plainSize) {
        const unsigned char* line = text + found.bytes;
        const std::size_t left = size - found.bytes;
        LeadingLineEnd end;
        bool common = false;
        std::size_t phase = 0;
        for (std::size_t j = 0; LeadingLineGoesOn(left, 2 * j); j += 32) {
            const std::uint64_t returns = BytesEqual64(line + 2 * j, '\r');
            const std::uint64_t valid =
                blocks.Decode(line, j, phase, plain + used) |
                std::uint64_t{blocks.Decode(line, j + 16, PairBlocks::NextPhase(phase), plain + used)} << 32;
            if (returns != 0) {
                common = EndLeadingLine(line, left, 2 * j, returns, BytesEqual64(line + 2 * j, '\n'), valid, end);
                break;
            }
            if (valid != ~std::uint64_t{0})
                break;
            phase = phase >= 3 ? phase - 3 : phase + 2; // 32 positions on: two more in the cycle of five
        }
        if (!common)
            break;
        lines[found.count++] = {static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(end.length / 2)};
        used += end.length / 2;
        found.bytes += end.next;
    }
    return found;
}
#else
LeadingLines LeadingLinesBlocks16(const unsigned char*, std::size_t, std::uint8_t, unsigned char*, std::size_t,
                                  TextSpan*, std::size_t) {
    return {};
}
std::size_t UnscrambleUpperCasePairs(const unsigned char*, std::size_t, std::uint8_t, unsigned char*) {
    return 0;
}
bool UnscramblePaddedBlocks16(const unsigned char* digits, std::size_t count, std::uint8_t key, unsigned char* out) {
    return UnscramblePairs(digits, 0, count, key, out);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVELIN_UNSCRAMBLE_AVX2 1
// Thirty-two pairs at a time with the 256-bit instructions, used only where the processor has them (asked at run
// time), so that the program still runs on any x86-64. Nearly every catalogue line is one such block. The steps are
// those of PairBlocks, twice as wide.
#define TARVELIN_AVX2 __attribute__((target("avx2")))

// Nibble values of 32 digits; `valid` gets 0xFF in the lanes that are upper-case hexadecimal digits.
TARVELIN_AVX2 inline __m256i NibblesAvx2(__m256i text, __m256i& valid) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fromZero = _mm256_sub_epi8(text, _mm256_set1_epi8('0'));
    const __m256i fromA = _mm256_sub_epi8(text, _mm256_set1_epi8('A'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_subs_epu8(fromZero, _mm256_set1_epi8(9)), zero);
    const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_subs_epu8(fromA, _mm256_set1_epi8(5)), zero);
    valid = _mm256_or_si256(isDigit, isLetter);
    return _mm256_sub_epi8(fromZero, _mm256_and_si256(isLetter, _mm256_set1_epi8('A' - '9' - 1)));
}

// Each 16-bit lane holds one pair, the first digit in its low byte: 16 * first + second in one multiply-add. Lanes
// that are no pair of digits give some other value, which the callers never keep.
TARVELIN_AVX2 inline __m256i BytesOfPairsAvx2(__m256i values) {
    return _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x0110));
}

// Key offsets of positions 0 to 39: the offsets of the block at j start at entry j mod 5.
constexpr unsigned char kOffsets40[40] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4,
                                          0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4};

// Decodes the 32 pairs of the 64 digits `low` and `high` into out to out + 31 and returns a mask with bit i set when
// digit i is an upper-case hexadecimal digit. `phase` is the position of the first pair in the line mod 5.
TARVELIN_AVX2 inline std::uint64_t DecodeLoadedAvx2(__m256i low, __m256i high, std::size_t phase, __m256i baseKey,
                                                    unsigned char* out) {
    __m256i validFirst;
    __m256i validSecond;
    const __m256i first = NibblesAvx2(low, validFirst);
    const __m256i second = NibblesAvx2(high, validSecond);
    // Packing works within each 128-bit half, so the four quarters come out as pairs 0-7, 16-23, 8-15, 24-31 and are
    // put back in order.
    const __m256i bytes =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(BytesOfPairsAvx2(first), BytesOfPairsAvx2(second)), 0xD8);
    const __m256i keys =
        _mm256_add_epi8(baseKey, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOffsets40 + phase)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(bytes, keys));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(validFirst))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(validSecond))) << 32;
}

// Decodes pairs j to j + 31 into out + j to out + j + 31 and returns a mask with bit i set when digit 2 * j + i is
// an upper-case hexadecimal digit. `phase` is j mod 5.
TARVELIN_AVX2 inline std::uint64_t DecodeAvx2(const unsigned char* digits, std::size_t j, std::size_t phase,
                                              __m256i baseKey, unsigned char* out) {
    return DecodeLoadedAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + 2 * j)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + 2 * j + 32)), phase, baseKey,
                            out + j);
}

// Only the digits of a line of `count` pairs count: 2 to 64 of the 64 of the block at pair j.
inline std::uint64_t DigitsOfLineAvx2(std::size_t count, std::size_t j) {
    const std::size_t left = count - j < 32 ? count - j : 32;
    return ~std::uint64_t{0} >> (64 - 2 * left);
}

// The blocks after the first of a line longer than one, and the end of UnscramblePaddedBlocks32; kept apart so that
// the common case of one block needs no registers saved.
[[gnu::noinline]] TARVELIN_AVX2 bool UnscrambleLongLineAvx2(const unsigned char* digits, std::size_t count,
                                                            std::uint8_t key, unsigned char* out,
                                                            std::uint64_t strays) {
    const __m256i baseKey = _mm256_set1_epi8(static_cast<char>(key));
    std::size_t phase = 2; // 32 positions on: two more in the cycle of five
    for (std::size_t j = 32; j < count; j += 32, phase = phase >= 3 ? phase - 3 : phase + 2)
        strays |= DigitsOfLineAvx2(count, j) & ~DecodeAvx2(digits, j, phase, baseKey, out);
    return strays == 0 || UnscramblePairs(digits, 0, count, key, out);
}

// As UnscramblePaddedBlocks16.
TARVELIN_AVX2 bool UnscramblePaddedBlocks32(const unsigned char* digits, std::size_t count, std::uint8_t key,
                                            unsigned char* out) {
    const __m256i baseKey = _mm256_set1_epi8(static_cast<char>(key));
    const std::uint64_t strays = DigitsOfLineAvx2(count, 0) & ~DecodeAvx2(digits, 0, 0, baseKey, out);
    if (count > 32) [[unlikely]]
        return UnscrambleLongLineAvx2(digits, count, key, out, strays);
    return strays == 0 || UnscramblePairs(digits, 0, count, key, out);
}

// Bit i set where byte i of the 64 in `low` and `high` is `wanted`.
TARVELIN_AVX2 inline std::uint64_t BytesEqual64Avx2(__m256i low, __m256i high, char wanted) {
    const __m256i pattern = _mm256_set1_epi8(wanted);
    return static_cast<std::uint64_t>(
               static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, pattern)))) |
           static_cast<std::uint64_t>(
               static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, pattern))))
               << 32;
}

// UnscrambleLeadingLines 32 pairs at a time. Nearly every catalogue line ends in its first block. The start of the
// next line depends only on where the carriage return is, not on the unscrambling, which the processor can then do
// beside the search for the following lines.
TARVELIN_AVX2 LeadingLines LeadingLinesBlocks32(const unsigned char* text, std::size_t size, std::uint8_t key,
                                                unsigned char* plain, std::size_t plainSize, TextSpan* lines,
                                                std::size_t maxLines) {
    const __m256i baseKey = _mm256_set1_epi8(static_cast<char>(key));
    LeadingLines found;
    std::size_t used = 0;
    while (found.count < maxLines && used + kLeadingLineRoom <= plainSize) {
        const unsigned char* line = text + found.bytes;
        const std::size_t left = size - found.bytes;
        LeadingLineEnd end;
        bool common = false;
        std::size_t phase = 0;
        for (std::size_t j = 0; LeadingLineGoesOn(left, 2 * j); j += 32) {
            // Each block is loaded once for all three questions.
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 2 * j));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 2 * j + 32));
            const std::uint64_t returns = BytesEqual64Avx2(low, high, '\r');
            const std::uint64_t feeds = BytesEqual64Avx2(low, high, '\n');
            const std::uint64_t valid = DecodeLoadedAvx2(low, high, phase, baseKey, plain + used + j);
            if (returns != 0) {
                common = EndLeadingLine(line, left, 2 * j, returns, feeds, valid, end);
                break;
            }
            if (valid != ~std::uint64_t{0})
                break;
            phase = phase >= 3 ? phase - 3 : phase + 2;
        }
        if (!common)
            break;
        lines[found.count++] = {static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(end.length / 2)};
        used += end.length / 2;
        found.bytes += end.next;
    }
    return found;
}

bool ProcessorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#else
bool ProcessorHasAvx2() {
    return false;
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

bool HasUnscrambleForm(UnscrambleForm form) {
    switch (form) {
    case UnscrambleForm::PairByPair:
        return true;
    case UnscrambleForm::Blocks16:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case UnscrambleForm::Blocks32:
        return ProcessorHasAvx2();
    }
    return false;
}

namespace {

// One form of UnscramblePaddedLine, for a line of `count` pairs, at least one, whose length and key were checked.
using PaddedLineForm = bool (*)(const unsigned char* digits, std::size_t count, std::uint8_t key, unsigned char* out);

bool UnscramblePairByPair(const unsigned char* digits, std::size_t count, std::uint8_t key, unsigned char* out) {
    return UnscramblePairs(digits, 0, count, key, out);
}

PaddedLineForm PaddedLineFormOf(UnscrambleForm form) {
    if (!HasUnscrambleForm(form))
        return UnscramblePairByPair;
    switch (form) {
    case UnscrambleForm::PairByPair:
        return UnscramblePairByPair;
    case UnscrambleForm::Blocks16:
        return UnscramblePaddedBlocks16;
    case UnscrambleForm::Blocks32:
#if defined(TARVELIN_UNSCRAMBLE_AVX2)
        return UnscramblePaddedBlocks32;
#else
        return UnscramblePairByPair;
#endif
    }
    return UnscramblePairByPair;
}

// The widest form, chosen on the first line: the pointer starts at a function that makes the choice, stores it and
// passes the line on, so it is valid from before the program's own start-up code has run. Every thread that makes
// the choice makes the same one.
bool ChooseWidestForm(const unsigned char* digits, std::size_t count, std::uint8_t key, unsigned char* out);
std::atomic<PaddedLineForm> g_widestForm{ChooseWidestForm};

bool ChooseWidestForm(const unsigned char* digits, std::size_t count, std::uint8_t key, unsigned char* out) {
    const PaddedLineForm widest = PaddedLineFormOf(
        HasUnscrambleForm(UnscrambleForm::Blocks32) ? UnscrambleForm::Blocks32 : UnscrambleForm::Blocks16);
    g_widestForm.store(widest, std::memory_order_relaxed);
    return widest(digits, count, key, out);
}

bool UnscramblePaddedWith(PaddedLineForm form, std::string_view scrambled, std::uint8_t key, char* plain) {
    if (scrambled.size() % 2 != 0 || scrambled.size() > kMaxScrambledLine || key > kMaxDataFileKey)
        return false;
    if (scrambled.empty())
        return true; // an empty line may come without any storage to read
    return form(reinterpret_cast<const unsigned char*>(scrambled.data()), scrambled.size() / 2, key,
                reinterpret_cast<unsigned char*>(plain));
}

} // namespace

bool UnscramblePaddedLineAs(UnscrambleForm form, std::string_view scrambled, std::uint8_t key, char* plain) {
    return UnscramblePaddedWith(PaddedLineFormOf(form), scrambled, key, plain);
}

bool UnscramblePaddedLine(std::string_view scrambled, std::uint8_t key, char* plain) {
    return UnscramblePaddedWith(g_widestForm.load(std::memory_order_relaxed), scrambled, key, plain);
}

namespace {

using LeadingLinesForm = LeadingLines (*)(const unsigned char* text, std::size_t size, std::uint8_t key,
                                          unsigned char* plain, std::size_t plainSize, TextSpan* lines,
                                          std::size_t maxLines);

// Chosen on the first call, as g_widestForm is.
LeadingLines ChooseLeadingLinesForm(const unsigned char* text, std::size_t size, std::uint8_t key, unsigned char* plain,
                                    std::size_t plainSize, TextSpan* lines, std::size_t maxLines);
std::atomic<LeadingLinesForm> g_leadingLinesForm{ChooseLeadingLinesForm};

LeadingLines ChooseLeadingLinesForm(const unsigned char* text, std::size_t size, std::uint8_t key, unsigned char* plain,
                                    std::size_t plainSize, TextSpan* lines, std::size_t maxLines) {
#if defined(TARVELIN_UNSCRAMBLE_AVX2)
    const LeadingLinesForm form = ProcessorHasAvx2() ? LeadingLinesBlocks32 : LeadingLinesBlocks16;
#else
    const LeadingLinesForm form = LeadingLinesBlocks16;
#endif
    g_leadingLinesForm.store(form, std::memory_order_relaxed);
    return form(text, size, key, plain, plainSize, lines, maxLines);
}

} // namespace

LeadingLines UnscrambleLeadingLinesAs(UnscrambleForm form, std::string_view text, std::uint8_t key, char* plain,
                                      std::size_t plainSize, TextSpan* lines, std::size_t maxLines) {
    LeadingLinesForm chosen = nullptr;
    if (HasUnscrambleForm(form) && form == UnscrambleForm::Blocks16)
        chosen = LeadingLinesBlocks16;
#if defined(TARVELIN_UNSCRAMBLE_AVX2)
    if (HasUnscrambleForm(form) && form == UnscrambleForm::Blocks32)
        chosen = LeadingLinesBlocks32;
#endif
    if (chosen == nullptr || key > kMaxDataFileKey)
        return {};
    return chosen(reinterpret_cast<const unsigned char*>(text.data()), text.size(), key,
                  reinterpret_cast<unsigned char*>(plain), plainSize, lines, maxLines);
}

LeadingLines UnscrambleLeadingLines(std::string_view text, std::uint8_t key, char* plain, std::size_t plainSize,
                                    TextSpan* lines, std::size_t maxLines) {
    if (key > kMaxDataFileKey)
        return {};
    return g_leadingLinesForm.load(std::memory_order_relaxed)(reinterpret_cast<const unsigned char*>(text.data()),
                                                              text.size(), key, reinterpret_cast<unsigned char*>(plain),
                                                              plainSize, lines, maxLines);
}

std::optional<std::string> UnscrambleLine(std::string_view scrambled, std::uint8_t key) {
    std::string plain;
    if (!UnscrambleLineInto(scrambled, key, plain))
        return std::nullopt;
    return plain;
}

} // namespace tarvelin
