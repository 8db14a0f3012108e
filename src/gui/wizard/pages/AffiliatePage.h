#pragma once

#include "WizardPage.h"

#include <QString>

#include <array>

class QLineEdit;

namespace tarvelin {

// The author's affiliate ids, one box per network; all of them may stay empty.
class AffiliatePage final : public WizardPage {
    Q_OBJECT

public:
    enum Network { RegNow, ShareIt, SellShareware, ESellerate, BmtMicro, Plimus };
    explicit AffiliatePage(QWidget* parent);
    [[nodiscard]] QString Id(Network network) const;
    void SetId(Network network, const QString& id);

private:
    std::array<QLineEdit*, 6> m_ids{};
};

} // namespace tarvelin
