#include "verdict/VerdictReader.h"

#include "verdict/AnswerCharset.h"
#include "verdict/VisibleText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvelin {

namespace {

constexpr std::size_t kLongestSentence = 1000; // bytes; longer runs are matched in pieces
constexpr std::size_t kRunOnBelow = 32; // a deciding exclamation shorter than this runs on into the next sentence
constexpr std::size_t kSentenceBudget = 20000; // sentences judged at most, in page order

struct Sentence {
    TextWeight weight;
    std::size_t block;
    std::string_view text;
};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Where a sentence ends: after . ! ? (or "…", "。") followed by a space.
//   "Thank you! We got it." -> "Thank you!", "We got it."
void SplitSentences(TextWeight weight, std::size_t block, std::string_view text, std::vector<Sentence>& out) {
    std::size_t start = 0;
    const auto add = [&](std::size_t end) {
        while (start < end && text[start] == ' ')
            ++start;
        // A very long run without a full stop is matched in pieces cut at a space (or a character boundary).
        while (end - start > kLongestSentence) {
            std::size_t cut = text.rfind(' ', start + kLongestSentence);
            if (cut == std::string_view::npos || cut <= start) {
                cut = start + kLongestSentence;
                while (cut > start && IsContinuation(static_cast<unsigned char>(text[cut])))
                    --cut;
            }
            if (out.size() < kSentenceBudget)
                out.push_back({weight, block, text.substr(start, cut - start)});
            start = cut;
            while (start < end && text[start] == ' ')
                ++start;
        }
        if (end > start && out.size() < kSentenceBudget)
            out.push_back({weight, block, text.substr(start, end - start)});
        start = end;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::size_t after = 0;
        if (c == '.' || c == '!' || c == '?')
            after = i + 1;
        else if (text.substr(i, 3) == "\xE2\x80\xA6" || text.substr(i, 3) == "\xE3\x80\x82")
            after = i + 3;
        if (after > 0 && (after == text.size() || text[after] == ' ')) {
            add(after);
            i = after - 1;
        }
    }
    add(text.size());
}

// "Thank you!", "Danke!", "Error:": a heading that the next sentence explains.
bool EndsLikeLeadIn(std::string_view text) {
    return !text.empty() && (text.back() == '!' || text.back() == ':');
}

std::string Evidence(const std::vector<Sentence>& sentences, std::size_t first) {
    std::string text(sentences[first].text);
    const bool title = sentences[first].weight == TextWeight::Title;
    for (std::size_t next = first + 1;
         !title && next < sentences.size() && text.size() < kRunOnBelow && EndsLikeLeadIn(text); ++next) {
        if (sentences[next].weight == TextWeight::Title)
            continue;
        text += ' ';
        text += sentences[next].text;
    }
    return EvidenceText(text);
}

// The strongest verdict among the sentences of one weight, with its first sentence; Unknown when none has one.
AnswerVerdict Decide(const std::vector<Sentence>& sentences, const std::vector<SentenceVerdict>& verdicts,
                     TextWeight weight) {
    std::size_t best = sentences.size();
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (sentences[i].weight != weight || verdicts[i].verdict == Verdict::Unknown)
            continue;
        if (best == sentences.size() || VerdictRank(verdicts[i].verdict) > VerdictRank(verdicts[best].verdict))
            best = i;
    }
    if (best == sentences.size())
        return {};
    return {verdicts[best].verdict, verdicts[best].kind, Evidence(sentences, best)};
}

AnswerVerdict FromSignals(const PageText& page, const std::vector<Sentence>& sentences,
                          const std::vector<SentenceVerdict>& verdicts) {
    const PageSignal* chosen = nullptr;
    for (const NeedKind kind : {NeedKind::BrowserCheck, NeedKind::Captcha, NeedKind::Login}) {
        for (const PageSignal& signal : page.signals) {
            if (chosen == nullptr && signal.kind == kind)
                chosen = &signal;
        }
    }
    if (chosen == nullptr)
        return {};
    // The page's own words for it where the rules find them (the title last), else the message shown before it,
    // else the title.
    for (const bool title : {false, true}) {
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            if ((sentences[i].weight == TextWeight::Title) == title && verdicts[i].verdict == Verdict::NeedsPerson &&
                verdicts[i].kind == chosen->kind)
                return {Verdict::NeedsPerson, chosen->kind, Evidence(sentences, i)};
        }
    }
    std::string evidence = chosen->context;
    for (std::size_t i = 0; evidence.empty() && i < page.blocks.size(); ++i) {
        if (page.blocks[i].weight == TextWeight::Title)
            evidence = page.blocks[i].text;
    }
    return {Verdict::NeedsPerson, chosen->kind, EvidenceText(evidence)};
}

bool IsPlainText(std::string_view contentType) {
    std::string type;
    for (const char c : contentType.substr(0, contentType.find(';'))) {
        if (c != ' ' && c != '\t')
            type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return type == "text/plain" || type == "application/json" || type.ends_with("+json") || type == "text/json";
}

} // namespace

std::string EvidenceText(std::string_view sentence, std::size_t maxCharacters) {
    std::string collapsed;
    collapsed.reserve(std::min(sentence.size(), maxCharacters * 4 + 4));
    std::size_t characters = 0;
    std::size_t lastSpace = std::string::npos;
    bool space = false;
    bool cut = false;
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sentence[i]);
        if (c < 0x20 || c == 0x7F || c == ' ') {
            space = !collapsed.empty();
            continue;
        }
        if (!IsContinuation(c)) {
            if (characters + (space ? 1 : 0) >= maxCharacters) {
                cut = true;
                break;
            }
            if (space) {
                lastSpace = collapsed.size();
                collapsed += ' ';
                ++characters;
            }
            space = false;
            ++characters;
        }
        collapsed += static_cast<char>(c);
    }
    if (!cut)
        return collapsed;
    // Cut at the last word boundary when there is one not too far back.
    if (lastSpace != std::string::npos && lastSpace > 0 && collapsed.size() - lastSpace < 40)
        collapsed.resize(lastSpace);
    while (!collapsed.empty() && IsContinuation(static_cast<unsigned char>(collapsed.back())))
        collapsed.pop_back();
    if (!collapsed.empty() && static_cast<unsigned char>(collapsed.back()) >= 0xC0)
        collapsed.pop_back();
    return collapsed + " ...";
}

AnswerVerdict JudgeAnswer(std::string_view bytes, std::string_view contentType, const VerdictRules& rules) {
    bytes = bytes.substr(0, std::min(bytes.size(), kReadAnswer));
    const std::string text = AnswerToUtf8(bytes, AnswerCharset(bytes, contentType));
    PageText page = IsPlainText(contentType) ? ReadPlainText(text) : ReadVisibleText(text);
    for (TextBlock& block : page.blocks) {
        // The parser passes through what it is given, but a character reference can still name a lone surrogate.
        if (!IsValidUtf8(block.text))
            block.text = AnswerToUtf8(block.text, "UTF-8");
    }
    std::vector<Sentence> sentences;
    for (std::size_t b = 0; b < page.blocks.size(); ++b)
        SplitSentences(page.blocks[b].weight, b, page.blocks[b].text, sentences);

    // Matching the rules is most of the cost of judging, and a page's body (a table of what arrived, a listing) is
    // mostly what no step needs: the sentences of a weight are matched only when a step comes to them. A sentence's
    // verdict depends on that sentence alone, so the result is the same as matching them all at once.
    std::vector<SentenceVerdict> verdicts(sentences.size());
    std::vector<std::string_view> texts;
    std::vector<std::size_t> which;
    const auto judge = [&](std::initializer_list<TextWeight> weights) {
        texts.clear();
        which.clear();
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            if (std::find(weights.begin(), weights.end(), sentences[i].weight) != weights.end()) {
                texts.push_back(sentences[i].text);
                which.push_back(i);
            }
        }
        if (texts.empty())
            return;
        const std::vector<SentenceVerdict> judged = rules.JudgeSentences(texts);
        for (std::size_t k = 0; k < which.size(); ++k)
            verdicts[which[k]] = judged[k];
    };

    judge({TextWeight::Message});
    if (AnswerVerdict strong = Decide(sentences, verdicts, TextWeight::Message); strong.verdict != Verdict::Unknown)
        return strong;
    // A part that asks for a person takes the page's own words for it from any sentence, so all of them are needed.
    judge({TextWeight::Body, TextWeight::Title});
    if (AnswerVerdict signal = FromSignals(page, sentences, verdicts); signal.verdict != Verdict::Unknown)
        return signal;
    if (AnswerVerdict body = Decide(sentences, verdicts, TextWeight::Body); body.verdict != Verdict::Unknown)
        return body;
    return Decide(sentences, verdicts, TextWeight::Title);
}

JudgedAnswerFile JudgeAnswerFile(const std::string& path, const VerdictRules& rules) {
    JudgedAnswerFile judged;
    // One descriptor, asked once what it is, and read straight into the text judged: a run reads hundreds of these.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        judged.error = std::string("cannot open: ") + std::strerror(errno);
        return judged;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        judged.error = "cannot read: it is a folder";
        return judged;
    }
    // Sized by what the file holds now (a file may still grow or shrink): most answers are a few KiB.
    std::string bytes;
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    bytes.resize(std::min(kReadAnswer, size > 0 ? size : std::size_t{64 * 1024}));
    std::size_t filled = 0;
    bool failed = false;
    while (filled < kReadAnswer) {
        if (filled == bytes.size())
            bytes.resize(std::min(kReadAnswer, bytes.size() * 2));
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (failed) {
        judged.error = "cannot read";
        return judged;
    }
    bytes.resize(filled);
    judged.verdict = JudgeAnswer(bytes, "", rules);
    return judged;
}

} // namespace tarvelin
