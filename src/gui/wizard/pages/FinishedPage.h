#pragma once

#include "WizardPage.h"

class QLabel;

namespace tarvelin {

// The closing page, with the maker's web address.
class FinishedPage final : public WizardPage {
    Q_OBJECT

public:
    explicit FinishedPage(QWidget* parent);
    // The last page: there is nothing after it.
    [[nodiscard]] bool CanGoOn() const override { return false; }
    void SetWebAddress(const QString& address);

private:
    QLabel* m_closing = nullptr;
};

} // namespace tarvelin
