#pragma once

#include <QCheckBox>

namespace tarvelin {

// A check box whose caption wraps over as many lines as its width needs; a click anywhere on it toggles it.
class WrappedCheckBox final : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace tarvelin
