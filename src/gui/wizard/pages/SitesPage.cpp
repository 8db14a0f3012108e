/*
 * Runs the page where the author enters a PAD URL and picks the sites to submit to. The list
 * widget shows the entries, while m_names, m_selected and m_selectedCount mirror its rows, so that
 * questions about the selection are answered without asking the widget. Clicks and the selecting
 * methods alike change the widget's selection model, whose signal reaches OnSelectionChanged, and
 * that updates the mirror through Mark. m_quiet is raised around changes made by code, so that
 * SelectionEdited is emitted only for the others. MayLeave checks the URL before the wizard moves
 * on.
 */
#include "SitesPage.h"

#include "PageParts.h"
#include "Twips.h"
#include "wizard/ByteText.h"
#include "wizard/WrappedCheckBox.h"

#include "MessageSink.h"
#include "pad/PadUrl.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringListModel>

namespace tarvelin {

SitesPage::SitesPage(QWidget* parent) : WizardPage(parent, "fraStep1", "2000") {
    MakeLabel(this, "lblSitesInstructions",
              QStringLiteral("Enter your PAD File information here.  Also choose the Software Websites that you would "
                             "like your software to be submitted to."),
              BelowPageTitle(*this, TwipsRect(240, 120, 6672, 552), Twips(120 + 552)));
    QGroupBox* frame =
        MakeFrame(this, "fraSites", QStringLiteral("PAD File and Sites Information"), TwipsRect(120, 720, 6852, 3792));
    QLabel* padUrlLabel = MakeLabel(frame, "lblPadUrl", QStringLiteral("PAD File URL"), TwipsRect(120, 240, 1260, 300));
    m_padUrl = MakeEdit(frame, "PadUrlVal", TwipsRect(120, 480, 6540, 300));
    // A label's buddy is what a screen reader names the box by.
    padUrlLabel->setBuddy(m_padUrl);
    m_padUrl->setAccessibleDescription(QStringLiteral("The full address of your PAD file, starting with http:// or "
                                                      "https://"));
    // The box starts with the bare scheme, so the author only has to add the rest of the address.
    m_padUrl->setText(QStringLiteral("http://"));
    // The PAD URLs of earlier runs, offered as the author types any part of one.
    m_padUrlCompleter = new QCompleter(new QStringListModel(this), this);
    m_padUrlCompleter->setObjectName(QStringLiteral("cmpPadUrl"));
    m_padUrlCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_padUrlCompleter->setFilterMode(Qt::MatchContains);
    m_padUrl->setCompleter(m_padUrlCompleter);
    connect(m_padUrlCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            &SitesPage::RememberedPadUrlChosen);
    QLabel* listLabel = MakeLabel(frame, "lblChooseLinks", QStringLiteral("Choose links you want to access:"),
                                  TwipsRect(120, 960, 5892, 252));
    m_list = new QListWidget(frame);
    // A list view is not named by its label's buddy link as a box is: its name is set as the label reads.
    listLabel->setBuddy(m_list);
    m_list->setAccessibleName(QStringLiteral("Choose links you want to access"));
    m_list->setAccessibleDescription(QStringLiteral("The software download sites. Space or a click selects or "
                                                    "unselects one; the selected sites are sent your PAD file."));
    m_list->setObjectName(QStringLiteral("lstLinks"));
    m_list->setGeometry(TwipsRect(120, 1200, 4212, 2076));
    m_list->setToolTip(QStringLiteral("Select one or more links to access"));
    // A click toggles one entry and leaves the others as they are.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Lets the view measure one row and use its height for the others, which keeps long lists
    // quick; it holds because entries are plain single texts.
    m_list->setUniformItemSizes(true);
    MakeFrame(frame, "fraFirstTime", QStringLiteral("First Time?"), TwipsRect(4560, 1140, 2052, 1512));
    m_firstTime = new WrappedCheckBox(
        QStringLiteral("Check this box if it is the first time you are submitting this software to these sites"),
        frame);
    m_firstTime->setObjectName(QStringLiteral("chkFirstTime"));
    m_firstTime->setGeometry(TwipsRect(4740, 1380, 1632, 1170));
    m_total = MakeLabel(frame, "lblTotalSites", QString(), TwipsRect(4560, 2880, 2052, 552));
    // "Select &Failed" follows in the row at the same spacing. Alt+F reaches it: the only other F, "&Finish", is
    // never enabled on this page, and a disabled button's access key is not heard.
    const char* names[] = {"btnSelect0", "btnSelect1", "btnSelect2", "btnSelect3"};
    const QString captions[] = {QStringLiteral("&Select All"), QStringLiteral("&Unselect All"),
                                QStringLiteral("&Invert"), QStringLiteral("Select &Failed")};
    const QRect places[] = {TwipsRect(240, 4056, 1092, 312), TwipsRect(1440, 4080, 1092, 312),
                            TwipsRect(2640, 4080, 1092, 312), TwipsRect(3840, 4080, 1092, 312)};
    for (int i = 0; i < 4; ++i) {
        QPushButton* button = MakeButton(this, names[i], captions[i], places[i]);
        // The button's index is captured by value and is all that the signal carries: 0 selects
        // all, 1 unselects all, 2 inverts, 3 selects the failed ones. The order of the arrays
        // above is therefore part of the signal's meaning.
        connect(button, &QPushButton::clicked, this, [this, i] { emit SelectButtonClicked(i); });
    }
    // Connected to the selection model the list has at this point; giving the list another model
    // would replace it and leave the mirror without updates.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SitesPage::OnSelectionChanged);
}

bool SitesPage::CanGoOn() const {
    return Count() > 0 && SelectedCount() > 0;
}

// Returns false without a message when no site is selected. A bad URL is reported, and the box
// then gets the focus with its text selected, ready to be typed over.
bool SitesPage::MayLeave(MessageSink& messages) const {
    if (!CanGoOn())
        return false;
    // The trimmed text is written back to the box, so that what is checked below is also what
    // later readers of the box get.
    if (const QString typed = m_padUrl->text(); typed.trimmed() != typed)
        m_padUrl->setText(typed.trimmed());
    if (const std::string problem = PadUrlProblem(BytesFromText(m_padUrl->text())); !problem.empty()) {
        messages.ShowMessage({"", problem, MessageIcon::Information});
        m_padUrl->setFocus(Qt::OtherFocusReason);
        m_padUrl->selectAll();
        return false;
    }
    return true;
}

void SitesPage::Mark(const QItemSelection& range, bool selected) {
    for (const QItemSelectionRange& part : range) {
        for (int row = part.top(); row <= part.bottom(); ++row) {
            // Rows that already have the wanted state are skipped, so m_selectedCount changes only
            // when a flag really flips and stays equal to the number of true flags.
            if (row < 0 || row >= static_cast<int>(m_selected.size()) || m_selected[row] == selected)
                continue;
            m_selected[row] = selected;
            m_selectedCount += selected ? 1 : -1;
        }
    }
}

void SitesPage::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    Mark(deselected, false);
    Mark(selected, true);
    if (!m_quiet)
        emit SelectionEdited();
}

// The flags and the count are reset by hand, because a model reset drops the selection without
// reporting each row as deselected.
void SitesPage::Clear() {
    m_quiet = true;
    m_list->clear();
    m_quiet = false;
    m_names.clear();
    m_selected.clear();
    m_selectedCount = 0;
}

// The mirror grows before the widget does, so a row that appears in the list already has its name
// and flag.
void SitesPage::AddEntry(const std::string& name) {
    m_names.push_back(name);
    m_selected.push_back(false);
    m_list->addItem(TextFromBytes(name));
}

void SitesPage::ShowSites(const SiteTable& sites) {
    Clear();
    m_names.reserve(sites.size());
    m_selected.reserve(sites.size());
    // Painting is held back while the rows are added, so a long table costs one repaint at the
    // end.
    m_list->setUpdatesEnabled(false);
    for (const SiteRow& site : sites)
        AddEntry(site.name);
    m_list->setUpdatesEnabled(true);
}

// Positions come out in ascending order, since the flags are walked from the first row to the
// last.
std::vector<int> SitesPage::SelectedPositions() const {
    std::vector<int> positions;
    positions.reserve(static_cast<std::size_t>(m_selectedCount));
    for (std::size_t i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i])
            positions.push_back(static_cast<int>(i));
    }
    return positions;
}

int SitesPage::Count() const {
    return static_cast<int>(m_names.size());
}

bool SitesPage::IsSelected(int index) const {
    return index >= 0 && index < static_cast<int>(m_selected.size()) && m_selected[index];
}

std::string SitesPage::EntryText(int index) const {
    return index >= 0 && index < static_cast<int>(m_names.size()) ? m_names[index] : std::string();
}

// m_quiet silences only SelectionEdited; the selection signal still arrives during the call and
// brings flags and count up to date before it returns.
void SitesPage::SelectAll() {
    m_quiet = true;
    m_list->selectAll();
    m_quiet = false;
}

void SitesPage::UnselectAll() {
    m_quiet = true;
    m_list->clearSelection();
    m_quiet = false;
}

// An empty list has no last row to build a range from, hence the early return.
void SitesPage::InvertSelection() {
    if (m_list->count() == 0)
        return;
    QAbstractItemModel* model = m_list->model();
    const QItemSelection all(model->index(0, 0), model->index(m_list->count() - 1, 0));
    m_quiet = true;
    // One toggle over the whole range gives one signal. With rows 0 and 2 of 4 selected, 0 and 2
    // arrive as deselected and 1 and 3 as selected, so the count goes 2, 0, 2.
    m_list->selectionModel()->select(all, QItemSelectionModel::Toggle);
    m_quiet = false;
}

// Replaces the whole selection. Flags beyond the last row are ignored, and rows beyond the last
// flag end up unselected.
void SitesPage::SetSelection(const std::vector<bool>& flags) {
    const QAbstractItemModel* model = m_list->model();
    const int count = std::min(m_list->count(), static_cast<int>(flags.size()));
    // One range per run of flagged entries, so that a long list costs a few ranges rather than one per entry.
    QItemSelection wanted;
    int first = -1;
    for (int row = 0; row < count; ++row) {
        if (!flags[static_cast<std::size_t>(row)])
            continue;
        const int start = row;
        // Moves `row` to the last entry of the run, and the outer loop goes on after it. Flags
        // 0,1,1,0,1 give the ranges 1 to 2 and 4 to 4, with `first` at 1.
        while (row + 1 < count && flags[static_cast<std::size_t>(row + 1)])
            ++row;
        wanted.select(model->index(start, 0), model->index(row, 0));
        if (first < 0)
            first = start;
    }
    m_quiet = true;
    // Clearing and selecting in one step also covers the case without flagged entries: an empty
    // selection just clears the old one.
    m_list->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_quiet = false;
    if (first >= 0)
        m_list->scrollToItem(m_list->item(first));
}

void SitesPage::SetRememberedPadUrls(const QStringList& urls) {
    // The cast relies on the constructor having given the completer a QStringListModel; setting
    // another kind of model there would break it.
    static_cast<QStringListModel*>(m_padUrlCompleter->model())->setStringList(urls);
}

void SitesPage::SetTotalSites(int count) {
    // A count is written with one place for its sign: a space, or "-".
    const QString number = (count < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(count));
    // The text ends in a space and the number brings its own sign place, so 120 shows with two
    // spaces after the equals sign and -3 with one.
    m_total->setText(QStringLiteral("Total No. of Sites = ") + number);
}

} // namespace tarvelin
