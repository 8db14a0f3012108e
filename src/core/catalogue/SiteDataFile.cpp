#include "catalogue/SiteDataFile.h"

#include "MessageSink.h"
#include "catalogue/Scrambler.h"

#include <array>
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

// Whether `text` begins with the lower-case `word`, letters compared without regard to case.
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// The key fields by the length of their key, so that a key line is compared with at most four keys.
constexpr std::size_t kLongestKey = 15;
constexpr std::array<std::array<std::int8_t, 4>, kLongestKey + 1> kKeysByLength = [] {
    std::array<std::array<std::int8_t, 4>, kLongestKey + 1> byLength{};
    for (auto& candidates : byLength)
        candidates.fill(-1);
    for (std::size_t i = 0; i < kKeyFields.size(); ++i) {
        auto& candidates = byLength[kKeyFields[i].key.size()];
        std::size_t slot = 0;
        while (candidates[slot] >= 0)
            ++slot;
        candidates[slot] = static_cast<std::int8_t>(i);
    }
    return byLength;
}();

// Keys of the same length mostly differ in their first letter, which is compared before the rest.
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// `cattype`, which is read as a number, counts as the key after the string fields.
constexpr std::int8_t kCatTypeKey = static_cast<std::int8_t>(kKeyFields.size());

// The key's index into kKeyFields, kCatTypeKey, or -1 for a key that matches nothing.
std::int8_t IndexOfKey(std::string_view key) {
    if (SameKey(key, "cattype"))
        return kCatTypeKey;
    if (key.size() > kLongestKey)
        return -1;
    for (const std::int8_t index : kKeysByLength[key.size()]) {
        if (index < 0)
            return -1;
        if (SameKey(kKeyFields[static_cast<std::size_t>(index)].key, key))
            return index;
    }
    return -1;
}

// The start of a line that sets a known key without spaces: the key and its "=", at most 16 bytes.
struct KeyLineStart {
    std::array<char, 16> text{};
    std::size_t length = 0;
};
constexpr std::array<KeyLineStart, kKeyFields.size() + 1> kKeyLineStarts = [] {
    std::array<KeyLineStart, kKeyFields.size() + 1> starts{};
    for (std::size_t index = 0; index < starts.size(); ++index) {
        const std::string_view key = index < kKeyFields.size() ? kKeyFields[index].key : std::string_view("cattype");
        for (std::size_t i = 0; i < key.size(); ++i)
            starts[index].text[i] = key[i];
        starts[index].text[key.size()] = '=';
        starts[index].length = key.size() + 1;
    }
    return starts;
}();
static_assert(kLongestKey + 1 <= 16);

// Whether `line`, whose data is followed by at least 16 readable bytes, begins with `start`.
bool BeginsWith(std::string_view line, const KeyLineStart& start) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
    const __m128i wanted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start.text.data()));
    const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    const std::uint32_t needed = (std::uint32_t{1} << start.length) - 1;
    return line.size() >= start.length && (same & needed) == needed;
#else
    return line.size() >= start.length && std::memcmp(line.data(), start.text.data(), start.length) == 0;
#endif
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
    : m_path(std::move(path)), m_messages(messages), m_key(key), m_lines(kKeptLineBytes) {
    m_keyAtPosition.fill(-1);
}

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
    CloseDataFile();
    m_lastReadFailed = false;
    m_lineNumber = 0;
    m_skippedLines.clear();
    if (!m_lines.Open(m_path)) {
        ShowOpenFailure();
        return false;
    }
    if (skipHeader) {
        if (!(m_lines.ReadLine() && m_lines.ReadLine())) {
            CloseDataFile();
            ShowFileMissing();
            return false;
        }
        m_lineNumber = 2;
    }
    return true;
}

void SiteDataFile::CloseDataFile() {
    m_lines.Close();
    m_lineCount = m_nextLine = 0;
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
    // memchr looks at a whole vector of bytes at once: no loop that ends at a different place on every line.
    const void* found = line.empty() ? nullptr : std::memchr(line.data(), '=', line.size());
    InterpretLine(line, found == nullptr ? std::string_view::npos
                                         : static_cast<std::size_t>(static_cast<const char*>(found) - line.data()));
}

// Called for nearly every line, so built into its callers.
[[gnu::always_inline]] inline void SiteDataFile::SetKey(std::int8_t index, std::string_view value) {
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    if (index == kCatTypeKey) {
        m_record.cattype = CatTypeValue(value);
    } else if (index >= 0) {
        // Into the storage the field already has from earlier records: no allocation once the first ones are read.
        std::string& field = m_record.*kKeyFields[static_cast<std::size_t>(index)].field;
        field.clear();
        field.append(value);
    }
    // Checked after every key line, known or not; a marker line does not come here.
    if (m_record.cattype > 4)
        m_record.enabled = false;
}

std::int8_t SiteDataFile::InterpretLine(std::string_view line, std::size_t equals) {
    // Only a line starting with "e" or "d" in either case can be a marker; most lines are key lines.
    const char first = line.empty() ? '\0' : static_cast<char>(line[0] | 0x20);
    if (first == 'e' && StartsWithWord(line, "enabled")) {
        m_record.enabled = true;
        return -1;
    }
    if (first == 'd' && StartsWithWord(line, "disabled")) {
        m_record.enabled = false;
        return -1;
    }
    if (equals == std::string_view::npos)
        return -1; // neither marker nor key line: nothing to interpret
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    const std::int8_t index = IndexOfKey(key);
    SetKey(index, line.substr(equals + 1));
    return index;
}

// Called for nearly every line, so built into ReadNextSite.
[[gnu::always_inline]] inline void SiteDataFile::InterpretPlainLine(std::string_view line, std::size_t position) {
    // The records of a catalogue mostly list their keys in one order, so the key met at this place in the record
    // before is tried first. Taking the field from that guess, rather than from a search of the line, lets the
    // processor go on with the line while the guess is checked; a wrong guess only costs the search below.
    if (position < m_keyAtPosition.size()) {
        const std::int8_t guess = m_keyAtPosition[position];
        if (guess >= 0 && BeginsWith(line, kKeyLineStarts[static_cast<std::size_t>(guess)])) {
            SetKey(guess, line.substr(kKeyLineStarts[static_cast<std::size_t>(guess)].length));
            return;
        }
    }
    static_assert(kUnscramblePadding >= 16); // BeginsWith and EqualsInPaddedLine read 16 bytes from the line's start
    const std::int8_t index = InterpretLine(line, EqualsInPaddedLine(line));
    if (position < m_keyAtPosition.size())
        m_keyAtPosition[position] = index;
}

bool SiteDataFile::ReadAhead() {
    const LeadingLines found = UnscrambleLeadingLines(m_lines.Unread(), m_key, m_plainBuffer.data(),
                                                      m_plainBuffer.size(), m_plainLines.data(), m_plainLines.size());
    if (found.count == 0)
        return false;
    m_lines.SkipLines(found.bytes);
    m_nextLine = 0;
    m_lineCount = found.count;
    return true;
}

bool SiteDataFile::ReadPlainLineCarefully() {
    m_lines.ReadLine();
    // The reader pads every line it hands out, and the plain buffer has room for a block more than the longest line.
    static_assert(kLineReaderPadding >= kUnscramblePadding);
    static_assert(std::tuple_size_v<decltype(m_plainBuffer)> >= kMaxPlainLine + kUnscramblePadding);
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

// Called for every line, so defined where the compiler can build it into ReadNextSite.
inline bool SiteDataFile::ReadPlainLine() {
    ++m_lineNumber;
    // Nearly every line is found and unscrambled with a few hundred others in one pass over their bytes; a line that
    // is unusual in any way (a byte that is no upper-case digit, a line end at the end of the block) is left to the
    // line reader and the full unscrambling rule.
    if (m_nextLine == m_lineCount && !ReadAhead())
        return ReadPlainLineCarefully();
    const TextSpan line = m_plainLines[m_nextLine++];
    m_plainLine = std::string_view(m_plainBuffer.data() + line.start, line.length);
    return true;
}

void SiteDataFile::ReadNextSite() {
    ResetSiteRecord();
    std::size_t interpreted = 0; // lines of the record interpreted so far
    std::size_t firstLine = 0;   // where the record began: its first interpreted or damaged line
    std::size_t damagedLine = 0; // its first line that did not unscramble
    // AtEnd() is also true when no file is open, so a read after a failed open finds no site.
    while (!AtEnd()) {
        if (!ReadPlainLine()) {
            // No rule for it: skipped, neither ending a record nor interpreted; remembered in case it was the name.
            if (damagedLine == 0)
                damagedLine = m_lineNumber;
            if (firstLine == 0)
                firstLine = m_lineNumber;
            continue;
        }
        if (m_plainLine.empty()) {
            if (interpreted != 0) {
                if (Deliverable(damagedLine != 0 ? damagedLine : firstLine))
                    return;
                ResetSiteRecord();
                interpreted = 0;
            }
            // Between records; a damaged line that stood alone before this empty line belonged to no record.
            firstLine = 0;
            damagedLine = 0;
            continue;
        }
        if (AtEnd())
            break; // the last line of the file is never interpreted
        InterpretPlainLine(m_plainLine, interpreted);
        ++interpreted;
        if (firstLine == 0)
            firstLine = m_lineNumber;
    }
    // The file ended inside a record (no empty line after it). It counts only if it is enabled and named, like any
    // other record: a disabled or unmarked last record must not reach the site list.
    if (!Deliverable(damagedLine != 0 ? damagedLine : firstLine))
        ResetSiteRecord();
}

} // namespace tarvelin
