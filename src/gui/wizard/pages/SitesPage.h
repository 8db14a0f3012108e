#pragma once

#include "WizardPage.h"
#include "catalogue/SiteList.h"

#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QCompleter;
class QItemSelection;
class QLabel;
class QLineEdit;
class QListWidget;

namespace tarvelin {

// The PAD file URL, the first-time box and the site list. The site list keeps its own record of which entries
// are selected, so that questions about the selection cost nothing whatever the size of the list.
class SitesPage final : public WizardPage {
    Q_OBJECT

public:
    explicit SitesPage(QWidget* parent);

    // The author may go on once the list holds sites and at least one of them is selected.
    [[nodiscard]] bool CanGoOn() const override;
    // The PAD URL is taken without the spaces around it (the box shows it so), and the page is left only with a full
    // http:// or https:// address: nothing is fetched for, or later sent to a site with, an address that cannot work.
    //   " http://h/pad.xml " -> the box reads "http://h/pad.xml", the page is left
    //   "", "http://", "h/pad.xml" -> the author is told, the page stays
    [[nodiscard]] bool MayLeave(MessageSink& messages) const override;

    // The list shows these sites, none selected.
    void ShowSites(const SiteTable& sites);
    void Clear();
    void AddEntry(const std::string& name);
    [[nodiscard]] int Count() const;
    [[nodiscard]] bool IsSelected(int index) const;
    [[nodiscard]] std::string EntryText(int index) const;
    // The selected entries' positions, in list order: the selection a run is built from.
    [[nodiscard]] std::vector<int> SelectedPositions() const;

    [[nodiscard]] int SelectedCount() const { return m_selectedCount; }
    // Which entries are selected, one flag per entry.
    [[nodiscard]] const std::vector<bool>& Selection() const { return m_selected; }
    void SelectAll();
    void UnselectAll();
    void InvertSelection();
    // Selects exactly the entries flagged (missing flags count as false) and brings the first of them into view.
    void SetSelection(const std::vector<bool>& flags);
    void SetTotalSites(int count);

    // The PAD URLs offered while the author types one, in the order given.
    void SetRememberedPadUrls(const QStringList& urls);

    [[nodiscard]] QLineEdit* PadUrl() const { return m_padUrl; }
    [[nodiscard]] QCheckBox* FirstTime() const { return m_firstTime; }
    [[nodiscard]] QCompleter* PadUrlCompleter() const { return m_padUrlCompleter; }

signals:
    // The author changed the selection (a click on an entry); not raised for changes made by code.
    void SelectionEdited();
    // One of "&Select All", "&Unselect All", "&Invert", "Select &Failed" (0 to 3) was pressed.
    void SelectButtonClicked(int index);
    // The author chose one of the remembered PAD URLs from the list offered under the box.
    void RememberedPadUrlChosen(const QString& url);

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void Mark(const QItemSelection& range, bool selected);

    QLineEdit* m_padUrl = nullptr;
    QCompleter* m_padUrlCompleter = nullptr;
    QCheckBox* m_firstTime = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_total = nullptr;
    std::vector<std::string> m_names; // the entries' bytes as the data file gave them
    std::vector<bool> m_selected;
    int m_selectedCount = 0;
    bool m_quiet = false;
};

} // namespace tarvelin
