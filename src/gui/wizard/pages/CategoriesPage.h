#pragma once

#include "WizardPage.h"

#include <array>

class QComboBox;

namespace tarvelin {

// One category from each of the four category sets; each site is sent the one of the set it uses.
class CategoriesPage final : public WizardPage {
    Q_OBJECT

public:
    explicit CategoriesPage(QWidget* parent);

    // Every set needs its category: sites of each scheme are sent the one chosen for it.
    [[nodiscard]] bool MayLeave(MessageSink& messages) const override;
    // Position chosen in set 1..4, -1 when none.
    [[nodiscard]] int Chosen(int setNumber) const;
    // Chooses `position` in set 1..4; a position the set does not have changes nothing.
    void Choose(int setNumber, int position);
    [[nodiscard]] bool AllChosen() const;

private:
    std::array<QComboBox*, 4> m_sets{};
};

} // namespace tarvelin
