#pragma once

#include "WizardPage.h"

class QCheckBox;
class QLabel;

namespace tarvelin {

// The welcome page: what the program does, and the maker's web address.
class IntroPage final : public WizardPage {
    Q_OBJECT

public:
    explicit IntroPage(QWidget* parent);
    void SetWebAddress(const QString& address);
    [[nodiscard]] QCheckBox* SkipBox() const { return m_chkShowIntro; }

private:
    QLabel* m_webAddress = nullptr;
    QCheckBox* m_chkShowIntro = nullptr;
};

} // namespace tarvelin
