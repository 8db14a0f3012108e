#include "verdict/VerdictRules.h"

#include "verdict/AnswerCharset.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace tarvelin {

namespace {

constexpr std::size_t kMaxRulesFile = 4 * 1024 * 1024;
constexpr std::size_t kMaxMatchesPerSentence = 16;
// Limits on one match: backtracking steps, nesting depth, heap (KiB). Far above what a sensible rule needs on a
// sentence, far below anything a person would notice.
constexpr uint32_t kMatchLimit = 200000;
constexpr uint32_t kDepthLimit = 2000;
constexpr uint32_t kHeapLimitKiB = 16 * 1024;
constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_CASELESS | PCRE2_UCP | PCRE2_DUPNAMES;
// Short sentences whose verdict is kept: headings and notices ("Thank you!", "Error", "Submit your software") come
// back on page after page, and matching one against every rule costs tens of microseconds. Bounded in number and
// length, so the memory stays small whatever the pages say.
constexpr std::size_t kRememberedSentences = 1024;
constexpr std::size_t kRememberedLength = 160; // bytes

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// What a section's rules say.
struct Section {
    SentenceVerdict gives;
    bool notEvidence = false;
};

// The rules of one section in one layer: most compiled together as one alternation, the rest (patterns that would
// change meaning inside one) each on its own.
struct Group {
    int layer = 0;
    Section section;
    std::vector<Code> codes;
    // Checked one by one, compiled together when the rules first judge (Impl::Prepare): a run's first requests need
    // not wait for the alternation to be compiled.
    std::vector<std::string> joinable;
    // Of a text checked before (CheckedRulesText): compiled each on its own when the rules first judge.
    std::vector<std::string> alone;
};

struct Match {
    std::size_t group;
    std::size_t begin;
    std::size_t end;
};

std::string Trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "[needs a person: captcha, ru]" -> the section, or an error text.
std::optional<Section> ParseSection(const std::string& inside, std::string& why) {
    std::string name = inside;
    std::string language;
    if (const std::size_t comma = inside.find(','); comma != std::string::npos) {
        name = inside.substr(0, comma);
        language = Lowered(Trimmed(inside.substr(comma + 1)));
        // "en", "pt-br": two or three letters, then optional subtags of letters and digits.
        const std::size_t dash = std::min(language.find('-'), language.size());
        bool valid = dash >= 2 && dash <= 3 && language.size() <= 16 && language.back() != '-';
        for (std::size_t i = 0; i < language.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(language[i]);
            valid = valid && (i < dash ? std::isalpha(c) != 0 : (std::isalnum(c) != 0 || c == '-'));
        }
        if (!valid) {
            why = "\"" + language + "\" is not a language tag (such as en, de, pt-br)";
            return std::nullopt;
        }
    }
    name = Lowered(Trimmed(name));
    if (name == "not evidence")
        return Section{{}, true};
    if (name.starts_with("needs a person")) {
        std::string kind = Trimmed(std::string_view(name).substr(14));
        if (kind.starts_with(':')) {
            if (const std::optional<NeedKind> value = NeedKindFromName(Trimmed(kind.substr(1)));
                value && *value != NeedKind::None)
                return Section{{Verdict::NeedsPerson, *value}, false};
        }
        why = "\"needs a person\" takes a kind: captcha, login, e-mail confirmation, payment or browser check";
        return std::nullopt;
    }
    if (const std::optional<Verdict> verdict = VerdictFromName(name);
        verdict && *verdict != Verdict::Unknown && *verdict != Verdict::NeedsPerson)
        return Section{{*verdict, NeedKind::None}, false};
    why = "unknown section \"" + name +
          "\" (one of: accepted, already listed, refused, needs a person: KIND, not evidence)";
    return std::nullopt;
}

bool IsWordByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// A phrase as a pattern: its words quoted, any white space between them, whole words at either end.
//   "thank you!" -> (?<!\w)thank\s+you\!
std::string PhrasePattern(const std::string& phrase) {
    std::string pattern;
    if (IsWordByte(static_cast<unsigned char>(phrase.front())))
        pattern += "(?<!\\w)";
    bool space = false;
    for (const char c : phrase) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            space = true;
            continue;
        }
        if (space)
            pattern += "\\s+";
        space = false;
        if (byte < 0x80 && !std::isalnum(byte))
            pattern += '\\';
        pattern += c;
    }
    if (IsWordByte(static_cast<unsigned char>(phrase.back())))
        pattern += "(?!\\w)";
    return pattern;
}

Code Compile(const std::string& pattern, std::string& why) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kCompileOptions,
                                     &error, &offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        why = "bad pattern: " + std::string(reinterpret_cast<const char*>(message)) + " at offset " +
              std::to_string(offset);
        return nullptr;
    }
    // Machine code is made only for the patterns kept, when the first answer is judged (see Impl::Prepare): most
    // patterns are compiled here only to be checked one by one, and a run sends its first requests meanwhile.
    return Code(code);
}

bool MatchesEmptyText(pcre2_code* code) {
    MatchData data(pcre2_match_data_create(1, nullptr));
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(""), 0, 0, 0, data.get(), nullptr) >= 0;
}

bool HasBackReferences(pcre2_code* code) {
    uint32_t maximum = 0;
    pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &maximum);
    return maximum > 0;
}

} // namespace

std::string RuleError::Text() const {
    return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

struct VerdictRules::Impl {
    int layers = 0;
    // The limits every match runs under; made by Prepare, so that rules read and not yet used call nothing of PCRE2.
    mutable std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;

    // Compiles each group's joinable patterns into one alternation, and every kept pattern to machine code, once, on
    // the first thread that judges. A pattern not compiled to machine code (JIT unavailable, or no memory for it) runs
    // in the interpreter with the same result.
    void Prepare() const;
    void Scan(std::string_view sentence, pcre2_match_data* data, std::vector<Match>& matches) const;

    // Written only by Prepare (under prepareMutex, before `prepared` is set) and by AddLayer, never while judging.
    mutable std::vector<Group> groups;
    mutable std::mutex prepareMutex;
    mutable std::atomic<bool> prepared{false};

    // Verdicts of short sentences judged already, by these rules (forgotten when a layer is added).
    [[nodiscard]] std::optional<SentenceVerdict> Remembered(std::string_view sentence) const;
    void Remember(std::string_view sentence, SentenceVerdict verdict) const;
    mutable std::mutex rememberedMutex;
    mutable std::unordered_map<std::string, SentenceVerdict> remembered;
};

std::optional<SentenceVerdict> VerdictRules::Impl::Remembered(std::string_view sentence) const {
    if (sentence.size() > kRememberedLength)
        return std::nullopt;
    std::lock_guard lock(rememberedMutex);
    const auto found = remembered.find(std::string(sentence));
    if (found == remembered.end())
        return std::nullopt;
    return found->second;
}

void VerdictRules::Impl::Remember(std::string_view sentence, SentenceVerdict verdict) const {
    if (sentence.size() > kRememberedLength)
        return;
    std::lock_guard lock(rememberedMutex);
    // Full: start again rather than keep track of which were used last; the common sentences come back soon.
    if (remembered.size() >= kRememberedSentences)
        remembered.clear();
    remembered.emplace(std::string(sentence), verdict);
}

void VerdictRules::Impl::Prepare() const {
    if (prepared.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(prepareMutex);
    if (prepared.load(std::memory_order_relaxed))
        return;
    if (!context) {
        context.reset(pcre2_match_context_create(nullptr));
        pcre2_set_match_limit(context.get(), kMatchLimit);
        pcre2_set_depth_limit(context.get(), kDepthLimit);
        pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    }
    // A pattern that does not compile here (a text checked by another PCRE2) is left out rather than matched.
    const auto keep = [](Group& group, const std::string& pattern) {
        std::string why;
        if (Code code = Compile(pattern, why))
            group.codes.push_back(std::move(code));
    };
    for (Group& group : groups) {
        if (!group.joinable.empty()) {
            // "\E" ends a "\Q" that a pattern left open; outside one it is ignored.
            std::string joined;
            for (const std::string& pattern : group.joinable)
                joined += (joined.empty() ? "(?:" : "|(?:") + pattern + "\\E)";
            std::string why;
            if (Code code = Compile(joined, why)) {
                group.codes.push_back(std::move(code));
            } else {
                for (const std::string& pattern : group.joinable)
                    keep(group, pattern);
            }
            group.joinable.clear();
        }
        for (const std::string& pattern : group.alone)
            keep(group, pattern);
        group.alone.clear();
        for (const Code& code : group.codes)
            pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    }
    prepared.store(true, std::memory_order_release);
}

VerdictRules::VerdictRules() : m_impl(std::make_unique<Impl>()) {}
VerdictRules::~VerdictRules() = default;
VerdictRules::VerdictRules(VerdictRules&&) noexcept = default;
VerdictRules& VerdictRules::operator=(VerdictRules&&) noexcept = default;

bool VerdictRules::Empty() const {
    return m_impl->groups.empty();
}

std::optional<RuleError> VerdictRules::AddLayer(std::string_view text, const std::string& fileName,
                                                const CheckedRulesText* checked, std::vector<int>* aloneLines) {
    // A text the build checked needs no pattern compiled here: its rules are read as they stand.
    const bool known = checked != nullptr && checked->text == text;
    if (!known && !IsValidUtf8(text))
        return RuleError{fileName, 0, "the file is not UTF-8 text"};
    const int layer = m_impl->layers;
    // Section in order of first appearance, with its patterns; sections of the same name and different languages
    // are one group.
    struct Pending {
        Section section;
        std::vector<std::string> joinable;
        std::vector<Code> codes;        // patterns checked here that are matched each on its own
        std::vector<std::string> alone; // those of a text checked before, compiled when the rules first judge
    };
    std::vector<Pending> pending;
    std::size_t current = 0;
    bool inSection = false;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineNumber;
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        std::string why;
        if (line.front() == '[') {
            if (line.back() != ']')
                return RuleError{fileName, lineNumber, "a section line ends with \"]\""};
            const std::optional<Section> section = ParseSection(line.substr(1, line.size() - 2), why);
            if (!section)
                return RuleError{fileName, lineNumber, why};
            const auto same = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
                return p.section.notEvidence == section->notEvidence &&
                       p.section.gives.verdict == section->gives.verdict && p.section.gives.kind == section->gives.kind;
            });
            current = static_cast<std::size_t>(same - pending.begin());
            if (same == pending.end())
                pending.push_back({*section, {}, {}, {}});
            inSection = true;
            continue;
        }
        if (!inSection)
            return RuleError{fileName, lineNumber, "a rule before the first section (such as [accepted, en])"};
        std::string pattern;
        if (line.starts_with("re:")) {
            pattern = Trimmed(std::string_view(line).substr(3));
            if (pattern.empty())
                return RuleError{fileName, lineNumber, "\"re:\" without a pattern"};
        } else {
            pattern = PhrasePattern(line);
        }
        if (known) {
            const bool alone = std::find(checked->aloneLines.begin(), checked->aloneLines.end(), lineNumber) !=
                               checked->aloneLines.end();
            (alone ? pending[current].alone : pending[current].joinable).push_back(std::move(pattern));
            continue;
        }
        Code code = Compile(pattern, why);
        if (!code)
            return RuleError{fileName, lineNumber, why};
        if (MatchesEmptyText(code.get()))
            return RuleError{fileName, lineNumber, "the pattern matches an empty text, so it would match anything"};
        if (HasBackReferences(code.get())) {
            pending[current].codes.push_back(std::move(code));
            if (aloneLines != nullptr)
                aloneLines->push_back(lineNumber);
        } else {
            pending[current].joinable.push_back(std::move(pattern));
        }
    }

    for (Pending& section : pending) {
        Group group{layer, section.section, std::move(section.codes), std::move(section.joinable),
                    std::move(section.alone)};
        m_impl->groups.push_back(std::move(group));
    }
    ++m_impl->layers;
    m_impl->prepared = false; // the new layer's patterns too, at the next judging
    m_impl->remembered.clear();
    return std::nullopt;
}

std::optional<RuleError> VerdictRules::AddFile(const std::string& path, const CheckedRulesText* checked) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return RuleError{path, 0, std::string("cannot open: ") + std::strerror(errno)};
    // Read a piece at a time: a buffer of the largest size allowed would be zeroed first, for every start.
    std::string text;
    char piece[64 * 1024];
    while (text.size() <= kMaxRulesFile) {
        in.read(piece, sizeof piece);
        if (in.gcount() <= 0)
            break;
        text.append(piece, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        return RuleError{path, 0, "cannot read"};
    if (text.size() > kMaxRulesFile)
        return RuleError{path, 0, "the file is larger than 4 MiB"};
    return AddLayer(text, path, checked);
}

void VerdictRules::Impl::Scan(std::string_view sentence, pcre2_match_data* data, std::vector<Match>& matches) const {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(sentence.data());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const Code& code : groups[g].codes) {
            std::size_t offset = 0;
            std::size_t found = 0;
            while (offset <= sentence.size() && found < kMaxMatchesPerSentence) {
                // The subject was checked once when the page was decoded; limits hit count as no match.
                if (pcre2_match(code.get(), subject, sentence.size(), offset, PCRE2_NO_UTF_CHECK, data, context.get()) <
                    0)
                    break;
                const PCRE2_SIZE* span = pcre2_get_ovector_pointer(data);
                if (span[1] <= span[0]) {
                    // An empty match (a lookaround pattern): step over one character.
                    offset = span[1] + 1;
                    while (offset < sentence.size() && (static_cast<unsigned char>(sentence[offset]) & 0xC0) == 0x80)
                        ++offset;
                    continue;
                }
                matches.push_back({g, span[0], span[1]});
                ++found;
                offset = span[1];
            }
        }
    }
}

std::vector<SentenceVerdict> VerdictRules::JudgeSentences(const std::vector<std::string_view>& sentences) const {
    std::vector<SentenceVerdict> verdicts(sentences.size());
    if (m_impl->groups.empty())
        return verdicts;
    m_impl->Prepare();
    MatchData data(pcre2_match_data_create(1, nullptr));
    std::vector<Match> matches;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        if (const std::optional<SentenceVerdict> known = m_impl->Remembered(sentences[s])) {
            verdicts[s] = *known;
            continue;
        }
        matches.clear();
        m_impl->Scan(sentences[s], data.get(), matches);
        if (matches.empty()) {
            m_impl->Remember(sentences[s], verdicts[s]);
            continue;
        }
        const auto& groups = m_impl->groups;
        // 1. Matches inside a longer match of another section, or inside a match of a later layer, do not count.
        std::vector<bool> hidden(matches.size(), false);
        for (std::size_t i = 0; i < matches.size(); ++i) {
            for (std::size_t j = 0; j < matches.size() && !hidden[i]; ++j) {
                const Match& inner = matches[i];
                const Match& outer = matches[j];
                if (i == j || inner.group == outer.group || outer.begin > inner.begin || outer.end < inner.end)
                    continue;
                const bool longer = outer.end - outer.begin > inner.end - inner.begin;
                hidden[i] = groups[outer.group].layer > groups[inner.group].layer ||
                            (groups[outer.group].layer == groups[inner.group].layer && longer);
            }
        }
        // 2. "Not evidence" drops out; the latest layer with a match left wins.
        int latest = -1;
        for (std::size_t i = 0; i < matches.size(); ++i) {
            if (!hidden[i] && !groups[matches[i].group].section.notEvidence)
                latest = std::max(latest, groups[matches[i].group].layer);
        }
        // 3. The strongest verdict left; for several kinds, the first in the sentence.
        SentenceVerdict best;
        std::size_t bestBegin = 0;
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const Group& group = groups[matches[i].group];
            if (hidden[i] || group.section.notEvidence || group.layer != latest)
                continue;
            const int rank = VerdictRank(group.section.gives.verdict);
            if (rank > VerdictRank(best.verdict) ||
                (rank == VerdictRank(best.verdict) && matches[i].begin < bestBegin)) {
                best = group.section.gives;
                bestBegin = matches[i].begin;
            }
        }
        verdicts[s] = best;
        m_impl->Remember(sentences[s], best);
    }
    return verdicts;
}

LoadedVerdictRules LoadVerdictRules(const std::string& shippedPath, const std::string& userPath,
                                    bool userFileRequired, const CheckedRulesText* shippedChecked) {
    LoadedVerdictRules loaded;
    if (std::optional<RuleError> error = loaded.rules.AddFile(shippedPath, shippedChecked)) {
        loaded.error = std::move(error);
        return loaded;
    }
    if (userPath.empty())
        return loaded;
    if (!userFileRequired) {
        std::ifstream probe(userPath);
        if (!probe && errno == ENOENT)
            return loaded;
    }
    loaded.error = loaded.rules.AddFile(userPath);
    return loaded;
}

} // namespace tarvelin
