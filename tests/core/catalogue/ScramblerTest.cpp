#include "catalogue/Scrambler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin {
namespace {

std::string AllByteValues() {
    std::string line;
    for (int value = 0; value < 256; ++value)
        line += static_cast<char>(value);
    return line;
}

std::string Pattern(std::size_t length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i)
        line += static_cast<char>((i * 37 + 11) % 256);
    return line;
}

TEST(ScramblerTest, ScramblesKnownLines) {
    struct Case {
        const char* what;
        std::string plain;
        std::uint8_t key;
        std::string scrambled;
    };
    const Case cases[] = {
        {"empty line", "", 90, ""},
        {"one character", "A", 90, "1B"},
        {"key offset returns to 0 at position 5", "AAAAAA", 0, "414043424541"},
        {"offsets 0 to 4 on one byte each", std::string(10, '\0'), 7, "0708090A0B0708090A0B"},
        {"bytes below 16 get a leading zero", "Z[\\]^", 90, "0000000000"},
        {"uppercase digits", "\xFF\xFF", 90, "A5A4"},
        {"bytes 10 and 13 stay digits", "PV", 90, "0A0D"},
        {"highest key", "\xFB\xFC\xFD\xFE\xFF\xFB", 251, "000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScrambleLine(c.plain, c.key), std::optional<std::string>(c.scrambled));
        EXPECT_EQ(UnscrambleLine(c.scrambled, c.key), std::optional<std::string>(c.plain));
    }
}

TEST(ScramblerTest, KeySequenceStartsAgainOnEveryLine) {
    // A line of three characters in between must not shift the keys of the next line.
    const auto first = ScrambleLine("name=Site A", 90);
    ASSERT_TRUE(ScrambleLine("abc", 90));
    const auto second = ScrambleLine("name=Site A", 90);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
}

TEST(ScramblerTest, RoundTripsEveryByteValueWithAnyKey) {
    const std::vector<std::string> lines = {"",
                                            AllByteValues(),
                                            Pattern(1),
                                            Pattern(4),
                                            Pattern(5),
                                            Pattern(6),
                                            Pattern(999),
                                            Pattern(kMaxPlainLine),
                                            std::string("\r\n\0\x1A", 4)};
    for (const int key : {0, 1, 90, 200, 251}) {
        for (const auto& line : lines) {
            SCOPED_TRACE("key " + std::to_string(key) + ", length " + std::to_string(line.size()));
            const auto scrambled = ScrambleLine(line, static_cast<std::uint8_t>(key));
            ASSERT_TRUE(scrambled);
            EXPECT_EQ(scrambled->size(), 2 * line.size());
            EXPECT_EQ(scrambled->find_first_not_of("0123456789ABCDEF"), std::string::npos);
            EXPECT_EQ(UnscrambleLine(*scrambled, static_cast<std::uint8_t>(key)), std::optional<std::string>(line));
        }
    }
}

TEST(ScramblerTest, LineLengthLimits) {
    EXPECT_EQ(ScrambleLine(Pattern(kMaxPlainLine), 90)->size(), 2002u);
    EXPECT_FALSE(ScrambleLine(Pattern(kMaxPlainLine + 1), 90));

    const std::string longest(kMaxScrambledLine, '4');
    EXPECT_EQ(UnscrambleLine(longest, 90)->size(), kMaxPlainLine);
    EXPECT_FALSE(UnscrambleLine(longest + "44", 90)) << "1002 digit pairs";
    EXPECT_FALSE(UnscrambleLine(longest + "4", 90)) << "1001 pairs and a lone digit";
}

TEST(ScramblerTest, RefusesLinesThatAreNotPairsOfDigits) {
    struct Case {
        const char* what;
        std::string scrambled;
    };
    const Case cases[] = {
        {"lone last digit", "1B1"},
        {"one digit", "1"},
        {"first digit beyond F", "G0"},
        {"lower-case first digit", "a0"},
        {"character below '0' first", "/0"},
        {"character below '0' second", "0/"},
        {"space", "1B 0"},
        {"NUL byte", std::string("1B\0"
                                 "0",
                                 4)},
        {"line feed inside", "1B\n0"},
        {"pair over 255", "FG"},
        {"high byte", "\xFF"
                      "0"},
        {"damage after good pairs", "1B1B1B1BZZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(UnscrambleLine(c.scrambled, 90));
        std::string reused = "left over from an earlier line";
        EXPECT_FALSE(UnscrambleLineInto(c.scrambled, 90, reused));
    }
}

TEST(ScramblerTest, RefusesKeysAboveTheLargestUsable) {
    for (const int key : {252, 253, 255}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ScrambleLine("abc", static_cast<std::uint8_t>(key)));
        EXPECT_FALSE(UnscrambleLine("1B", static_cast<std::uint8_t>(key)));
    }
}

TEST(ScramblerTest, UnscrambleIntoReusesTheCallersString) {
    std::string plain = Pattern(500);
    ASSERT_TRUE(UnscrambleLineInto(*ScrambleLine("short", 90), 90, plain));
    EXPECT_EQ(plain, "short");
    ASSERT_TRUE(UnscrambleLineInto("", 90, plain));
    EXPECT_EQ(plain, "");
}

TEST(ScramblerTest, HexPairToByteFollowsTheDigitArithmetic) {
    struct Case {
        std::string pair;
        std::optional<std::uint8_t> value;
    };
    const Case cases[] = {
        {"00", 0},
        {"0A", 10},
        {"10", 16},
        {"FF", 255},
        {"9F", 159},
        {"0a", 42},
        {"EG", 240},
        {"G0", std::nullopt},
        {"FG", std::nullopt},
        {"/0", std::nullopt},
        {"0 ", std::nullopt},
        {"a0", std::nullopt},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pair \"" + c.pair + "\"");
        EXPECT_EQ(HexPairToByte(c.pair), c.value);
    }
}

TEST(ScramblerTest, HexDigitsOfNibblesAndBytes) {
    const std::pair<int, const char*> nibbles[] = {{-32768, ""}, {-1, ""},  {0, "0"}, {9, "9"},
                                                   {10, "A"},    {15, "F"}, {16, ""}, {32767, ""}};
    for (const auto& [value, digit] : nibbles) {
        SCOPED_TRACE(value);
        EXPECT_EQ(NibbleToHexDigit(static_cast<std::int16_t>(value)), digit);
    }
    const std::pair<int, const char*> bytes[] = {{0, "00"}, {10, "0A"}, {16, "10"}, {171, "AB"}, {255, "FF"}};
    for (const auto& [value, pair] : bytes) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ByteToHexPair(static_cast<std::uint8_t>(value)), pair);
    }
    const std::uint8_t buffer[] = {0x00, 0xAB, 0x0F};
    EXPECT_EQ(BytesToHex(buffer, 3), "00AB0F");
    EXPECT_EQ(BytesToHex(buffer, 0), "");
}

} // namespace
} // namespace tarvelin

namespace tarvelin {
namespace {

// The rule written out plainly, one pair after the other, to hold the fast paths of UnscrambleLine against.
std::optional<std::string> UnscrambleByTheRule(std::string_view scrambled, std::uint8_t key) {
    if (scrambled.size() % 2 != 0 || scrambled.size() / 2 > kMaxPlainLine)
        return std::nullopt;
    auto digit = [](unsigned char code) { return code <= 57 ? code - 48 : code - 55; };
    std::string plain;
    for (std::size_t j = 0; j < scrambled.size() / 2; ++j) {
        const int high = digit(static_cast<unsigned char>(scrambled[2 * j]));
        const int low = digit(static_cast<unsigned char>(scrambled[2 * j + 1]));
        if (high < 0 || high > 255 || low < 0 || low > 255 || 16 * high + low > 255)
            return std::nullopt;
        plain += static_cast<char>((16 * high + low) ^ (key + j % 5));
    }
    return plain;
}

// UnscramblePaddedLine on `line` followed by padding of `fill` (valid digits are the hardest case: a block that
// reads past the end finds more pairs there), into a buffer that starts out full of another byte.
std::optional<std::string> UnscramblePadded(std::string_view line, std::uint8_t key, char fill) {
    std::string scrambled(line);
    scrambled.append(kUnscramblePadding, fill);
    std::string plain(line.size() / 2 + kUnscramblePadding, '\x5A');
    if (!UnscramblePaddedLine(std::string_view(scrambled.data(), line.size()), key, plain.data()))
        return std::nullopt;
    plain.resize(line.size() / 2);
    return plain;
}

TEST(ScramblerTest, UnscramblingAgreesWithTheRuleAtEveryLengthAndPlace) {
    // Lines of every length up to a few blocks, with an odd character put at each place in turn: the fast paths
    // for upper-case digits must hand over to the full rule exactly where the odd character sits.
    const std::string oddCharacters = std::string("aG/ \x80\xFF", 6) + std::string(1, '\0') + "f:@";
    for (std::size_t pairs = 0; pairs <= 40; ++pairs) {
        std::string line;
        for (std::size_t j = 0; j < pairs; ++j)
            line += ByteToHexPair(static_cast<std::uint8_t>(j * 29 + 3));
        for (const std::uint8_t key : {0, 90, 251}) {
            SCOPED_TRACE("pairs " + std::to_string(pairs) + ", key " + std::to_string(key));
            EXPECT_EQ(UnscrambleLine(line, key), UnscrambleByTheRule(line, key));
            for (const char fill : {'0', 'F', '\r', 'G'})
                EXPECT_EQ(UnscramblePadded(line, key, fill), UnscrambleByTheRule(line, key)) << "padding " << fill;
            for (std::size_t place = 0; place < line.size(); ++place) {
                for (const char odd : oddCharacters) {
                    std::string damaged = line;
                    damaged[place] = odd;
                    const auto expected = UnscrambleByTheRule(damaged, key);
                    ASSERT_EQ(UnscrambleLine(damaged, key), expected)
                        << "character " << static_cast<int>(static_cast<unsigned char>(odd)) << " at " << place;
                    ASSERT_EQ(UnscramblePadded(damaged, key, '0'), expected)
                        << "padded, character " << static_cast<int>(static_cast<unsigned char>(odd)) << " at " << place;
                }
            }
        }
    }
}

// Every form of the padded unscrambler the processor offers, over lines long enough for the widest to take three
// blocks and end at every place of its last one, each with an odd character at every place: all must give what the
// rule gives, with padding that would make more pairs if a block took it for part of the line.
TEST(ScramblerTest, EveryUnscrambleFormAgreesWithTheRule) {
    const std::string oddCharacters = std::string("aG/ \x80\xFF", 6) + std::string(1, '\0') + "f:@";
    for (const auto form : {UnscrambleForm::PairByPair, UnscrambleForm::Blocks16, UnscrambleForm::Blocks32}) {
        if (!HasUnscrambleForm(form))
            continue;
        auto unscramble = [form](const std::string& line, std::uint8_t key) -> std::optional<std::string> {
            std::string scrambled = line + std::string(kUnscramblePadding, '0');
            std::string plain(line.size() / 2 + kUnscramblePadding, '\x5A');
            if (!UnscramblePaddedLineAs(form, std::string_view(scrambled.data(), line.size()), key, plain.data()))
                return std::nullopt;
            plain.resize(line.size() / 2);
            return plain;
        };
        for (std::size_t pairs = 0; pairs <= 100; ++pairs) {
            std::string line;
            for (std::size_t j = 0; j < pairs; ++j)
                line += ByteToHexPair(static_cast<std::uint8_t>(j * 29 + 3));
            for (const std::uint8_t key : {0, 251}) {
                SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + ", pairs " + std::to_string(pairs) +
                             ", key " + std::to_string(key));
                ASSERT_EQ(unscramble(line, key), UnscrambleByTheRule(line, key));
                for (std::size_t place = 0; place < line.size(); ++place) {
                    for (const char odd : oddCharacters) {
                        std::string damaged = line;
                        damaged[place] = odd;
                        ASSERT_EQ(unscramble(damaged, key), UnscrambleByTheRule(damaged, key))
                            << "character " << static_cast<int>(static_cast<unsigned char>(odd)) << " at " << place;
                    }
                }
            }
        }
    }
}

// What UnscrambleLeadingLines must give for `text`, by the definitions: lines split at carriage returns (a line feed
// right after one belongs to the line end), taken while each is common (upper-case digits, an even number, not too
// many) and its line end is followed by another byte of the text.
struct ExpectedLines {
    std::vector<std::string> plain;
    std::size_t bytes = 0;
};
ExpectedLines LeadingLinesByTheRule(const std::string& text, std::uint8_t key, std::size_t maxLines) {
    ExpectedLines expected;
    std::size_t pos = 0;
    while (expected.plain.size() < maxLines) {
        const std::size_t cr = text.find('\r', pos);
        if (cr == std::string::npos)
            break;
        const std::string line = text.substr(pos, cr - pos);
        std::size_t next = cr + 1;
        if (next < text.size() && text[next] == '\n')
            ++next;
        const bool upperCaseDigits = line.find_first_not_of("0123456789ABCDEF") == std::string::npos;
        if (!upperCaseDigits || line.size() % 2 != 0 || line.size() > kMaxScrambledLine || next >= text.size())
            break;
        expected.plain.push_back(UnscrambleByTheRule(line, key).value());
        expected.bytes = next;
        pos = next;
    }
    return expected;
}

// Each form of UnscrambleLeadingLines over texts of lines of every length up to a few blocks, ending in "\r\n" or
// "\r", with one unusual line (or line end) put in each place: the forms must take exactly the common lines before it,
// and give each as the rule does, whatever the padding after the text holds.
TEST(ScramblerTest, LeadingLinesAreTheCommonLinesBeforeTheFirstUnusualOne) {
    std::vector<std::string> lines;
    for (const std::size_t pairs : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100})
        lines.push_back(ScrambleLine(Pattern(pairs), 0).value());
    lines.push_back(ScrambleLine(Pattern(kMaxPlainLine), 0).value()); // the longest a line may be
    const std::vector<std::pair<std::string, std::string>> unusual = {
        {"lower case", "1b2C"},
        {"an odd number of digits", "1B2"},
        {"a line feed inside", "1B\n2C"},
        {"a character that is no digit", "1BG0"},
        {"too long", std::string(kMaxScrambledLine + 2, 'A')},
        {"a stray line end", "1B\n"},
    };
    for (const auto form : {UnscrambleForm::Blocks16, UnscrambleForm::Blocks32}) {
        if (!HasUnscrambleForm(form))
            continue;
        for (const std::uint8_t key : {0, 90, 251}) {
            for (const std::string ending : {"\r\n", "\r"}) {
                std::string common;
                for (const auto& line : lines)
                    common += line + ending;
                // The common lines, then each unusual line at the end of a growing number of them, then text that
                // keeps the last line end from being at the text's end.
                for (std::size_t before = 0; before <= lines.size(); ++before) {
                    std::string head;
                    for (std::size_t i = 0; i < before; ++i)
                        head += lines[i] + ending;
                    std::vector<std::pair<std::string, std::string>> texts = {{"all common", common + "0"},
                                                                              {"ending at the text's end", head}};
                    for (const auto& [name, line] : unusual)
                        texts.emplace_back(name, head + line + ending + common + "0");
                    for (const auto& [name, text] : texts) {
                        SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + ", key " + std::to_string(key) +
                                     ", " + name + " after " + std::to_string(before) + " lines, ending " +
                                     std::to_string(ending.size()));
                        for (const char fill : {'0', '\r', '\n'}) {
                            const std::string padded = text + std::string(kUnscramblePadding, fill);
                            std::vector<char> plain(4 * (kMaxPlainLine + 2 * kUnscramblePadding), '\x5A');
                            std::vector<TextSpan> spans(64);
                            const LeadingLines found =
                                UnscrambleLeadingLinesAs(form, std::string_view(padded.data(), text.size()), key,
                                                         plain.data(), plain.size(), spans.data(), spans.size());
                            const ExpectedLines expected = LeadingLinesByTheRule(text, key, spans.size());
                            ASSERT_EQ(found.count, expected.plain.size()) << "padding " << static_cast<int>(fill);
                            EXPECT_EQ(found.bytes, expected.bytes);
                            for (std::size_t i = 0; i < found.count; ++i)
                                EXPECT_EQ(std::string(plain.data() + spans[i].start, spans[i].length),
                                          expected.plain[i])
                                    << "line " << i;
                        }
                    }
                }
            }
        }
    }
}

// Where `lines` or `plain` has room for fewer lines than the text holds, the forms stop there, and the lines they
// took are whole; the rest is left for the next call.
TEST(ScramblerTest, LeadingLinesStopWhereTheCallersStorageEnds) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += ScrambleLine("line " + std::to_string(i), 90).value() + "\r\n";
    text += std::string(kUnscramblePadding, '0');
    const std::string_view lines(text.data(), text.size() - kUnscramblePadding);
    for (const auto form : {UnscrambleForm::Blocks16, UnscrambleForm::Blocks32}) {
        if (!HasUnscrambleForm(form))
            continue;
        SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
        std::vector<TextSpan> spans(200);
        std::vector<char> plain(100000);
        const LeadingLines fewLines =
            UnscrambleLeadingLinesAs(form, lines, 90, plain.data(), plain.size(), spans.data(), 7);
        ASSERT_EQ(fewLines.count, 7u);
        EXPECT_EQ(fewLines.bytes, lines.find(ScrambleLine("line 7", 90).value()));
        EXPECT_EQ(std::string(plain.data() + spans[6].start, spans[6].length), "line 6");
        // Room for the longest line and its padding, twice over, but not three times.
        const std::size_t room = 2 * (kMaxPlainLine + 2 * kUnscramblePadding);
        const LeadingLines littleRoom =
            UnscrambleLeadingLinesAs(form, lines, 90, plain.data(), room, spans.data(), spans.size());
        ASSERT_GT(littleRoom.count, 0u);
        ASSERT_LT(littleRoom.count, 199u);
        for (std::size_t i = 0; i < littleRoom.count; ++i) {
            EXPECT_EQ(std::string(plain.data() + spans[i].start, spans[i].length), "line " + std::to_string(i));
            EXPECT_LE(spans[i].start + spans[i].length + kUnscramblePadding, room);
        }
        // The last line is never taken: its line end is the text's end.
        const LeadingLines all =
            UnscrambleLeadingLinesAs(form, lines, 90, plain.data(), plain.size(), spans.data(), spans.size());
        EXPECT_EQ(all.count, 199u);
        EXPECT_EQ(UnscrambleLeadingLinesAs(UnscrambleForm::PairByPair, lines, 90, plain.data(), plain.size(),
                                           spans.data(), spans.size())
                      .count,
                  0u);
    }
}

} // namespace
} // namespace tarvelin
