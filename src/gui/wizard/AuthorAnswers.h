#pragma once

#include "submission/SubmissionProfile.h"

#include <set>
#include <string>

namespace tarvelin {

class AffiliatePage;
class CategoriesPage;
class SitesPage;
struct RunAnswers;

// The author's answers as the wizard's pages hold them. They are read from the controls every time they are asked
// for, so that what a paused run sends next is what the pages show; nothing keeps a copy that could fall behind.
class AuthorAnswers final : public SubmissionProfile {
public:
    AuthorAnswers(SitesPage& sites, CategoriesPage& categories, AffiliatePage& affiliates);

    [[nodiscard]] std::string PadUrl() const override;
    [[nodiscard]] bool FirstTime() const override;
    // Off for the sites set by SetUpdateSites: they get the new version as an update.
    [[nodiscard]] bool FirstTimeFor(const std::string& siteName) const override;
    [[nodiscard]] int ChosenCategory(int setNumber) const override;
    [[nodiscard]] std::string RegNowId() const override;
    [[nodiscard]] std::string ShareItId() const override;
    [[nodiscard]] std::string SellSharewareId() const override;
    [[nodiscard]] std::string ESellerateId() const override;
    [[nodiscard]] std::string BmtMicroId() const override;
    [[nodiscard]] std::string PlimusId() const override;

    // Puts remembered answers back into the pages, from where the next run reads them. The site selection is not
    // among them: it waits for the site list.
    void Restore(const RunAnswers& answers);
    // The sites that took an earlier version of the program; set by the resubmission guard before each new run.
    void SetUpdateSites(std::set<std::string> sites) { m_updateSites = std::move(sites); }

private:
    SitesPage& m_sites;
    CategoriesPage& m_categories;
    AffiliatePage& m_affiliates;
    std::set<std::string> m_updateSites;
};

} // namespace tarvelin
