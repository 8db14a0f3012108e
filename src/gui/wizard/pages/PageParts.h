#pragma once

#include <QRect>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarvelin {

// The controls the pages are made of, each named (tests and the string table find controls by name) and placed.

// A label that shows its text as plain text, never as markup: texts come from settings and the data file as well.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption, const QRect& place);
// Enter presses the button that has the focus, as Space does.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& place);
QLabel* MakePicture(QWidget* parent, const char* name, const QRect& place);

// The page title sits at the panel's top left, above its frame line; a text placed at the very top of the page
// starts below the title instead, and keeps `bottom` as its lower edge.
[[nodiscard]] QRect BelowPageTitle(const QGroupBox& page, const QRect& place, int bottom);

} // namespace tarvelin
