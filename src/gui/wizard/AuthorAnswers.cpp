/*
 * Carries the author's answers between the wizard's controls and the byte strings of a run. The
 * getters turn page text into UTF-8, while Restore writes remembered answers into the same
 * controls, so later getter calls return them. The set of update sites is the one answer held
 * here, and Restore leaves it alone.
 */
#include "AuthorAnswers.h"

#include "ByteText.h"
#include "history/RunHistory.h"
#include "pages/AffiliatePage.h"
#include "pages/CategoriesPage.h"
#include "pages/SitesPage.h"

#include <QCheckBox>
#include <QLineEdit>

namespace tarvelin {

AuthorAnswers::AuthorAnswers(SitesPage& sites, CategoriesPage& categories, AffiliatePage& affiliates)
    : m_sites(sites), m_categories(categories), m_affiliates(affiliates) {}

std::string AuthorAnswers::PadUrl() const {
    return BytesFromText(m_sites.PadUrl()->text());
}
bool AuthorAnswers::FirstTime() const {
    return m_sites.FirstTime()->isChecked();
}
// With the box ticked, a site in the update set still gives false; unticked, every site does.
bool AuthorAnswers::FirstTimeFor(const std::string& siteName) const {
    return FirstTime() && m_updateSites.count(siteName) == 0;
}
int AuthorAnswers::ChosenCategory(int setNumber) const {
    return m_categories.Chosen(setNumber);
}
std::string AuthorAnswers::RegNowId() const {
    return BytesFromText(m_affiliates.Id(AffiliatePage::RegNow));
}
std::string AuthorAnswers::ShareItId() const {
    return BytesFromText(m_affiliates.Id(AffiliatePage::ShareIt));
}
std::string AuthorAnswers::SellSharewareId() const {
    return BytesFromText(m_affiliates.Id(AffiliatePage::SellShareware));
}
std::string AuthorAnswers::ESellerateId() const {
    return BytesFromText(m_affiliates.Id(AffiliatePage::ESellerate));
}
std::string AuthorAnswers::BmtMicroId() const {
    return BytesFromText(m_affiliates.Id(AffiliatePage::BmtMicro));
}
std::string AuthorAnswers::PlimusId() const {
    return BytesFromText(m_affiliates.Id(AffiliatePage::Plimus));
}

void AuthorAnswers::Restore(const RunAnswers& answers) {
    m_sites.FirstTime()->setChecked(answers.firstTime);
    // Sets count from 1 but the array from 0: set 4 takes categories[3].
    for (int set = 1; set <= 4; ++set)
        m_categories.Choose(set, answers.categories[static_cast<std::size_t>(set - 1)]);
    // The position in ids becomes the Network value, so both orders must agree or an id lands in
    // another network's field.
    for (std::size_t network = 0; network < answers.ids.size(); ++network)
        m_affiliates.SetId(static_cast<AffiliatePage::Network>(network), TextFromBytes(answers.ids[network]));
}

} // namespace tarvelin
