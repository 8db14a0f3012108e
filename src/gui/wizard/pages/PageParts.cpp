/*
 * Makes the controls that the wizard's pages are built from, so that naming, placing and shared
 * settings are done in one way. Each maker creates its control as a child of the given parent,
 * which owns and deletes it; callers keep plain pointers.
 */
#include "PageParts.h"

#include "wizard/WizardLook.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarvelin {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    // Texts come from settings and the data file as well: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(name));
    frame->setGeometry(place);
    return frame;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(place);
    return edit;
}

QLabel* MakePicture(QWidget* parent, const char* name, const QRect& place) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setGeometry(place);
    picture->setPixmap(LogoPicture());
    // The picture is stretched to fill `place`, so the proportions of that rectangle decide how it
    // looks.
    picture->setScaledContents(true);
    return picture;
}

// Only the top edge moves, and the height shrinks to match. With a font height of 16, a text
// placed at top 8 with bottom 64 starts at 16 + 3 = 19 and is 45 high. `bottom` has to lie below
// the title, or the height comes out zero or negative.
QRect BelowPageTitle(const QGroupBox& page, const QRect& place, int bottom) {
    const int top = qMax(place.top(), page.fontMetrics().height() + 3);
    return QRect(place.left(), top, place.width(), bottom - top);
}

} // namespace tarvelin
