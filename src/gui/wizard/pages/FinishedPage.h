#pragma once

#include "WizardPage.h"

class QLabel;

namespace tarvelin {

// The closing page, with the maker's web address and what the last run came to.
class FinishedPage final : public WizardPage {
    Q_OBJECT

public:
    explicit FinishedPage(QWidget* parent);
    // The last page: there is nothing after it.
    [[nodiscard]] bool CanGoOn() const override { return false; }
    void SetWebAddress(const QString& address);
    // The last run's summary under the closing words; "" hides it.
    void SetRunSummary(const QString& summary);

private:
    QLabel* m_closing = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace tarvelin
