/*
 * Works out which sites a person still has to finish for one PAD URL, and turns that person's
 * verdict back into an outcome. SubmitPagesOf reads the catalogue into a map that SitesForPerson
 * looks up by site name. An outcome that GivenByHand leaves at NeedsPerson is picked up again by
 * SitesForPerson. No state is kept between calls.
 */
#include "history/ByHand.h"

#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteList.h"
#include "report/ReportWriter.h"
#include "submission/SiteStatus.h"

namespace tarvelin {

std::vector<SiteForPerson> SitesForPerson(const std::vector<LastOutcome>& last,
                                          const std::map<std::string, std::string>& submitPages) {
    std::vector<SiteForPerson> sites;
    for (const LastOutcome& site : last) {
        const SiteOutcome& outcome = site.outcome;
        if (!outcome.judged || outcome.verdict.verdict != Verdict::NeedsPerson)
            continue;
        SiteForPerson person{site.site, site.url, {}, site};
        // A record with an empty submit page counts like no record: the home page set above stays.
        if (const auto page = submitPages.find(site.site); page != submitPages.end() && !page->second.empty())
            person.submitPage = page->second;
        // Tested before the kind, since GivenByHand sets the kind to None: a failure taken on by
        // hand would otherwise lose its status text.
        if (outcome.byHand)
            person.why = "chosen to finish by hand (" + StatusText(outcome) + ")";
        else if (outcome.verdict.kind != NeedKind::None)
            person.why = NeedKindName(outcome.verdict.kind);
        else
            person.why = VerdictName(Verdict::NeedsPerson);
        sites.push_back(std::move(person));
    }
    return sites;
}

std::optional<Verdict> HandVerdictFromWord(std::string_view word) {
    if (word == "accepted")
        return Verdict::Accepted;
    if (word == "already-listed")
        return Verdict::AlreadyListed;
    if (word == "refused")
        return Verdict::Refused;
    return std::nullopt;
}

SiteOutcome GivenByHand(SiteOutcome outcome, Verdict verdict) {
    outcome.byHand = true;
    outcome.judged = true;
    outcome.verdict = AnswerVerdict{verdict, NeedKind::None, ""};
    if (verdict != Verdict::NeedsPerson) {
        outcome.status = SiteStatus::Done;
        outcome.detail.clear();
    }
    return outcome;
}

bool MayFinishByHand(const SiteOutcome& outcome) {
    switch (outcome.status) {
    case SiteStatus::Pending:
    case SiteStatus::Submitting:
    case SiteStatus::Skipped:
    case SiteStatus::NotSubmitted: // never sent in this run: no attempt for a verdict to belong to
        return false;
    default:
        break;
    }
    // Refused and NeedsPerson pass as well, so a refused site can still be marked again.
    return !outcome.judged ||
           (outcome.verdict.verdict != Verdict::Accepted && outcome.verdict.verdict != Verdict::AlreadyListed);
}

bool OpensInBrowser(std::string_view url) {
    // A web address as the report links one, with more than its scheme.
    return IsWebAddress(url) && url.size() > url.find("://") + 3;
}

std::map<std::string, std::string> SubmitPagesOf(const std::string& path, MessageSink& messages) {
    std::map<std::string, std::string> pages;
    SiteDataFile file(path, messages, DataFileKey);
    const std::string version = file.ReadDataFileVersion();
    // A missing file also gives "", which reads as 0 and is within the version limit; without
    // LastReadFailed the load would go on and report the file twice.
    if (file.LastReadFailed() || !file.CheckDataFileVersion(version))
        return pages;
    for (SiteRecord& record : LoadSiteRecords(file))
        pages.emplace(record.name, std::move(record.submitpage));
    return pages;
}

} // namespace tarvelin
