#include "catalogue/SiteDataFile.h"

#include "MessageSink.h"
#include "catalogue/Scrambler.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvelin {

namespace {

// One more digit than a scrambled line may hold, so that an over-long line is still seen as over-long and refused.
constexpr std::size_t kKeptLineBytes = kMaxScrambledLine + 1;

constexpr const char* kFileMissingTitle = "Error";
constexpr const char* kFileMissingText = "Ini File Missing.  Please reinstall the software";
constexpr const char* kNotRegularText = " is not a regular file.";
constexpr const char* kVersionText = "This Data File is not supported.\r\n\r\nPlease visit the website.";
constexpr const char* kSupportedVersion = "1.2";

// The string fields that key lines of the same name set; `cattype` is read as a number and handled apart.
struct KeyField {
    std::string_view key;
    std::string SiteRecord::*field;
};
constexpr std::array<KeyField, 19> kKeyFields{{
    {"name", &SiteRecord::name},
    {"submitpage", &SiteRecord::submitpage},
    {"url", &SiteRecord::url},
    {"cat", &SiteRecord::cat},
    {"padurl", &SiteRecord::padurl},
    {"regnowid", &SiteRecord::regnowid},
    {"shareitid", &SiteRecord::shareitid},
    {"sellsharewareid", &SiteRecord::sellsharewareid},
    {"esellerateid", &SiteRecord::esellerateid},
    {"bmtmicroid", &SiteRecord::bmtmicroid},
    {"plimusid", &SiteRecord::plimusid},
    {"submitname", &SiteRecord::submitname},
    {"submitvalue", &SiteRecord::submitvalue},
    {"method", &SiteRecord::method},
    {"action", &SiteRecord::action},
    {"reason", &SiteRecord::reason},
    {"listtype", &SiteRecord::listtype},
    {"listtypenew", &SiteRecord::listtypenew},
    {"listtypeupdate", &SiteRecord::listtypeupdate},
}};

// Lines are looked at eight bytes at a time: the first eight bytes of a text, those after its end set to zero,
// read as one number in the machine's byte order.
std::uint64_t BytesMask(std::size_t count) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    if (count >= 8)
        return ~std::uint64_t{0};
    if constexpr (std::endian::native == std::endian::little)
        return (std::uint64_t{1} << (8 * count)) - 1;
    else
        return count == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * count);
}

// `text` must have eight readable bytes whatever its length.
std::uint64_t PaddedEight(const char* text, std::size_t length) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, text, sizeof bytes);
    return bytes & BytesMask(length);
}

constexpr std::uint64_t ConstantEight(std::string_view text) {
    std::array<char, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i)
        bytes[i] = text[i];
    return std::bit_cast<std::uint64_t>(bytes);
}

// A marker word in lower case; setting bit 5 of every byte turns an upper-case letter into its lower-case one and
// leaves a lower-case letter as it is, and no other byte becomes a letter that way.
constexpr std::uint64_t kCaseBits = ConstantEight("\x20\x20\x20\x20\x20\x20\x20\x20");
constexpr std::uint64_t kEnabledWord = ConstantEight("enabled");
constexpr std::uint64_t kDisabledWord = ConstantEight("disabled");

// The known keys in one table of 64 slots, so that finding a key line's field is one look-up and one comparison of
// up to 16 bytes. A key's slot comes from its first eight bytes and its length; the multiplier is chosen when
// compiling so that no two known keys share a slot.
constexpr std::size_t kLongestKey = 15;
constexpr int kKeySlotBits = 6;
constexpr std::int8_t kCatTypeKey = static_cast<std::int8_t>(kKeyFields.size());

struct KeySlot {
    std::uint64_t first = 0;  // bytes 0 to 7 of the key, zeros after its end
    std::uint64_t second = 0; // bytes 8 to 15
    std::size_t length = 0;   // 0: no key here
    std::int8_t what = -1;    // the index into kKeyFields, or kCatTypeKey
};

constexpr std::size_t KeySlotOf(std::uint64_t first, std::size_t length, std::uint64_t multiplier) {
    return static_cast<std::size_t>(((first + length) * multiplier) >> (64 - kKeySlotBits));
}

constexpr std::string_view KeyText(std::size_t what) {
    return what < kKeyFields.size() ? kKeyFields[what].key : std::string_view("cattype");
}

constexpr std::uint64_t kKeyMultiplier = [] {
    for (std::uint64_t multiplier = 0x9E3779B97F4A7C15; multiplier != 0; multiplier += 0x2545F4914F6CDD1E) {
        std::array<bool, std::size_t{1} << kKeySlotBits> taken{};
        bool clash = false;
        for (std::size_t what = 0; what <= kKeyFields.size() && !clash; ++what) {
            const std::string_view key = KeyText(what);
            const std::size_t slot = KeySlotOf(ConstantEight(key), key.size(), multiplier);
            clash = taken[slot];
            taken[slot] = true;
        }
        if (!clash)
            return multiplier;
    }
    return std::uint64_t{0};
}();
static_assert(kKeyMultiplier != 0, "no multiplier gives every key a slot of its own");

constexpr std::array<KeySlot, std::size_t{1} << kKeySlotBits> kKeySlots = [] {
    std::array<KeySlot, std::size_t{1} << kKeySlotBits> slots{};
    for (std::size_t what = 0; what <= kKeyFields.size(); ++what) {
        const std::string_view key = KeyText(what);
        KeySlot& slot = slots[KeySlotOf(ConstantEight(key), key.size(), kKeyMultiplier)];
        slot.first = ConstantEight(key);
        slot.second = ConstantEight(key.size() > 8 ? key.substr(8) : std::string_view());
        slot.length = key.size();
        slot.what = static_cast<std::int8_t>(what);
    }
    return slots;
}();

// What the key of `length` bytes at `key` sets: an index into kKeyFields, kCatTypeKey, or -1 for no known key. The
// key must be followed by readable bytes up to 16 from its start. Keys compare exactly, case included.
//   "name" -> 0, "cattype" -> kCatTypeKey, "Name" -> -1, "" -> -1
std::int8_t KeyOfPaddedText(const char* key, std::size_t length) {
    if (length - 1 >= kLongestKey) // empty or longer than any key
        return -1;
    const std::uint64_t first = PaddedEight(key, length);
    const KeySlot& slot = kKeySlots[KeySlotOf(first, length, kKeyMultiplier)];
    const std::uint64_t second = PaddedEight(key + 8, length > 8 ? length - 8 : 0);
    return slot.length == length && slot.first == first && slot.second == second ? slot.what : std::int8_t{-1};
}

// The position of the first "=" in `line`, whose data is followed by at least 16 readable bytes; npos for none. A
// known key has at most 15 letters, so on nearly every key line one comparison of 16 bytes finds it.
std::size_t EqualsInPaddedLine(std::string_view line) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
    auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('='))));
    if (line.size() < 16)
        mask &= (std::uint32_t{1} << line.size()) - 1;
    if (mask != 0)
        return static_cast<std::size_t>(__builtin_ctz(mask));
    if (line.size() <= 16)
        return std::string_view::npos;
    const void* found = std::memchr(line.data() + 16, '=', line.size() - 16);
#else
    const void* found = line.empty() ? nullptr : std::memchr(line.data(), '=', line.size());
#endif
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double LeadingNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t start = pos;
    bool wholeDigits = false;
    bool anyDigit = false;
    while (pos < text.size() && IsDigit(text[pos])) {
        wholeDigits = wholeDigits || text[pos] != '0';
        anyDigit = true;
        ++pos;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            anyDigit = true;
            ++pos;
        }
    }
    if (!anyDigit)
        return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + pos, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Too many digits for a double: huge when the whole part is not zero, otherwise vanishingly small.
        value = wholeDigits ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc{}) {
        value = 0.0;
    }
    (void)end;
    return negative ? -value : value;
}

std::int16_t CatTypeValue(std::string_view text) {
    // The catalogue writes one digit nearly always; it needs no number parsing.
    if (text.size() == 1 && IsDigit(text[0]))
        return static_cast<std::int16_t>(text[0] - '0');
    const double number = LeadingNumber(text);
    constexpr double kLowest = std::numeric_limits<std::int16_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int16_t>::max();
    if (number <= kLowest)
        return std::numeric_limits<std::int16_t>::min();
    if (number >= kHighest)
        return std::numeric_limits<std::int16_t>::max();
    double whole = std::floor(number);
    const double fraction = number - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<std::int16_t>(whole);
}

SiteDataFile::SiteDataFile(std::string path, MessageSink& messages, std::uint8_t key)
    : m_path(std::move(path)), m_messages(messages), m_key(key), m_lines(kKeptLineBytes) {}

void SiteDataFile::ShowFileMissing() {
    m_lastReadFailed = true;
    m_messages.ShowMessage({kFileMissingTitle, kFileMissingText, MessageIcon::None});
}

void SiteDataFile::ShowOpenFailure() {
    if (!m_lines.NotRegularFile()) {
        ShowFileMissing();
        return;
    }
    m_lastReadFailed = true;
    m_messages.ShowMessage({kFileMissingTitle, m_path + kNotRegularText, MessageIcon::Error});
}

bool SiteDataFile::OpenDataFile(bool skipHeader) {
    // The program has one data file handle: whatever was open is closed first.
    m_lines.Close();
    m_lastReadFailed = false;
    m_lineNumber = 0;
    m_skippedLines.clear();
    if (!m_lines.Open(m_path)) {
        ShowOpenFailure();
        return false;
    }
    if (skipHeader) {
        if (!(m_lines.ReadLine() && m_lines.ReadLine())) {
            m_lines.Close();
            ShowFileMissing();
            return false;
        }
        m_lineNumber = 2;
    }
    return true;
}

void SiteDataFile::CloseDataFile() {
    m_lines.Close();
}

bool SiteDataFile::IsOpen() const {
    return m_lines.IsOpen();
}

std::string SiteDataFile::ReadDataFileVersion() {
    if (!OpenDataFile(false))
        return {};
    if (!(m_lines.ReadLine() && m_lines.ReadLine())) {
        m_lines.Close();
        ShowFileMissing();
        return {};
    }
    std::string version;
    if (!UnscrambleLineInto(m_lines.Line(), m_key, version))
        version.clear();
    m_lines.Close();
    return version;
}

bool SiteDataFile::CheckDataFileVersion(const std::string& version) {
    if (LeadingNumber(version) > LeadingNumber(kSupportedVersion)) {
        m_messages.ShowMessage({"", kVersionText, MessageIcon::None});
        return false;
    }
    return true;
}

void SiteDataFile::ResetSiteRecord() {
    // Clearing rather than replacing the record keeps each field's storage for the next record.
    for (const auto& keyField : kKeyFields)
        (m_record.*keyField.field).clear();
    m_record.submitquery.clear();
    m_record.enabled = false;
    m_record.cattype = 0;
    m_record.method.assign("get");
}

void SiteDataFile::ParseSiteLine(std::string_view line) {
    // InterpretLine reads a line's first 16 bytes whatever its length: the line is given them here.
    m_parsePadded.assign(line);
    m_parsePadded.append(16, '\0');
    const void* found = line.empty() ? nullptr : std::memchr(line.data(), '=', line.size());
    InterpretLine(std::string_view(m_parsePadded.data(), line.size()),
                  found == nullptr ? std::string_view::npos
                                   : static_cast<std::size_t>(static_cast<const char*>(found) - line.data()));
}

void SiteDataFile::InterpretLine(std::string_view line, std::size_t equals) {
    // Marker lines are told by their first eight bytes, upper and lower case alike ("ENABLED=no" is one).
    const std::uint64_t head = PaddedEight(line.data(), line.size()) | kCaseBits;
    if ((head & BytesMask(7)) == kEnabledWord) {
        m_record.enabled = true;
        return;
    }
    if (head == kDisabledWord) {
        m_record.enabled = false;
        return;
    }
    if (equals == std::string_view::npos)
        return; // neither marker nor key line: nothing to interpret
    std::size_t keyLength = equals;
    while (keyLength > 0 && line[keyLength - 1] == ' ')
        --keyLength;
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    const std::int8_t what = KeyOfPaddedText(line.data(), keyLength);
    if (what == kCatTypeKey) {
        m_record.cattype = CatTypeValue(value);
    } else if (what >= 0) {
        // Into the storage the field already has from earlier records: no allocation once the first ones are read.
        // Clearing and appending copies into that storage directly; assigning takes a slower general path.
        std::string& field = m_record.*kKeyFields[static_cast<std::size_t>(what)].field;
        field.clear();
        field.append(value);
    }
    // Checked after every key line, known or not; a marker line does not come here.
    if (m_record.cattype > 4)
        m_record.enabled = false;
}

bool SiteDataFile::ReadPlainLine() {
    m_lines.ReadLine();
    ++m_lineNumber;
    // The reader pads every line it hands out, and the plain buffer has room for a block more than the longest line.
    static_assert(kLineReaderPadding >= kUnscramblePadding);
    const std::string_view scrambled = m_lines.Line();
    if (!UnscramblePaddedLine(scrambled, m_key, m_plainBuffer.data()))
        return false;
    m_plainLine = std::string_view(m_plainBuffer.data(), scrambled.size() / 2);
    return true;
}

bool SiteDataFile::Deliverable(std::size_t line) {
    if (!m_record.enabled)
        return false;
    if (!m_record.name.empty())
        return true;
    // An empty name tells the callers that no site is left, so a nameless record must never be delivered.
    m_skippedLines.push_back(line);
    return false;
}

void SiteDataFile::ReadNextSite() {
    ResetSiteRecord();
    bool interpreted = false;
    std::size_t firstLine = 0;   // where the record began: its first interpreted or damaged line
    std::size_t damagedLine = 0; // its first line that did not unscramble
    // AtEnd() is also true when no file is open, so a read after a failed open finds no site.
    while (!m_lines.AtEnd()) {
        if (!ReadPlainLine()) {
            // No rule for it: skipped, neither ending a record nor interpreted; remembered in case it was the name.
            if (damagedLine == 0)
                damagedLine = m_lineNumber;
            if (firstLine == 0)
                firstLine = m_lineNumber;
            continue;
        }
        if (m_plainLine.empty()) {
            if (interpreted) {
                if (Deliverable(damagedLine != 0 ? damagedLine : firstLine))
                    return;
                ResetSiteRecord();
                interpreted = false;
            }
            // Between records; a damaged line that stood alone before this empty line belonged to no record.
            firstLine = 0;
            damagedLine = 0;
            continue;
        }
        if (m_lines.AtEnd())
            break;                               // the last line of the file is never interpreted
        static_assert(kUnscramblePadding >= 16); // EqualsInPaddedLine reads 16 bytes from the line's start
        InterpretLine(m_plainLine, EqualsInPaddedLine(m_plainLine));
        interpreted = true;
        if (firstLine == 0)
            firstLine = m_lineNumber;
    }
    // The file ended inside a record (no empty line after it). It counts only if it is enabled and named, like any
    // other record: a disabled or unmarked last record must not reach the site list.
    if (!Deliverable(damagedLine != 0 ? damagedLine : firstLine))
        ResetSiteRecord();
}

} // namespace tarvelin
