/*
 * Paints the check box in two parts, the indicator by the style and the caption as word-wrapped
 * text beside it, and takes clicks over the whole widget.
 */
#include "WrappedCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tarvelin {

void WrappedCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Cleared so that the style does not draw the caption as well; the copy above is drawn below.
    option.text.clear();
    // The indicator sits at the top left, beside the first line of the caption.
    const int indicatorHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    const int lineHeight = fontMetrics().height();
    // With an indicator of 13 and a line of 16, the style gets a strip 16 high, however tall the
    // widget is.
    option.rect.setHeight(qMax(indicatorHeight, lineHeight));
    painter.drawControl(QStyle::CE_CheckBox, option);
    const int indicatorWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    const QRect textRect = rect().adjusted(indicatorWidth + spacing, 0, 0, 0);
    painter.drawItemText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(),
                         isEnabled(), caption, QPalette::WindowText);
}

bool WrappedCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace tarvelin
