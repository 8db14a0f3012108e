#include "verdict/AnswerVerdict.h"

#include <array>
#include <utility>

namespace tarvelin {

namespace {

constexpr std::array<std::pair<Verdict, std::string_view>, 5> kVerdictNames = {{
    {Verdict::Unknown, "unknown"},
    {Verdict::Accepted, "accepted"},
    {Verdict::AlreadyListed, "already listed"},
    {Verdict::Refused, "refused"},
    {Verdict::NeedsPerson, "needs a person"},
}};

constexpr std::array<std::pair<NeedKind, std::string_view>, 6> kKindNames = {{
    {NeedKind::None, ""},
    {NeedKind::Captcha, "captcha"},
    {NeedKind::Login, "login"},
    {NeedKind::EmailConfirmation, "e-mail confirmation"},
    {NeedKind::Payment, "payment"},
    {NeedKind::BrowserCheck, "browser check"},
}};

} // namespace

std::string_view VerdictName(Verdict verdict) {
    for (const auto& [value, name] : kVerdictNames) {
        if (value == verdict)
            return name;
    }
    return "unknown";
}

std::string_view NeedKindName(NeedKind kind) {
    for (const auto& [value, name] : kKindNames) {
        if (value == kind)
            return name;
    }
    return "";
}

std::optional<Verdict> VerdictFromName(std::string_view name) {
    for (const auto& [value, text] : kVerdictNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

std::optional<NeedKind> NeedKindFromName(std::string_view name) {
    for (const auto& [value, text] : kKindNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

int VerdictRank(Verdict verdict) {
    switch (verdict) {
    case Verdict::NeedsPerson:
        return 4;
    case Verdict::AlreadyListed:
        return 3;
    case Verdict::Refused:
        return 2;
    case Verdict::Accepted:
        return 1;
    case Verdict::Unknown:
        break;
    }
    return 0;
}

} // namespace tarvelin
