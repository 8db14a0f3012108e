#pragma once

#include "MessageSink.h"

#include <QString>

#include <QStringList>

#include <array>

class QWidget;

namespace tarvelin {

// Every message box of the wizard goes through here. The default shows modal QMessageBoxes; tests install a
// recorder with preset answers instead of racing real dialogs.
class MessageBoxSeam {
public:
    virtual ~MessageBoxSeam() = default;
    // A box with an OK button; returns once it is closed.
    virtual void Inform(QWidget* parent, const Message& message);
    // A box with Yes and No buttons and no icon; true for Yes. Enter and Escape answer No: a Yes here sends
    // something or ends something, and neither may happen by a key pressed in passing.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text);
    // A box with three buttons captioned `answers` and no icon; the index of the one pressed. Enter presses
    // answers[defaultAnswer]; Escape and closing the box answer with the last one, which must mean "do nothing".
    virtual int AskThreeWay(QWidget* parent, const QString& title, const QString& text,
                            const std::array<QString, 3>& answers, int defaultAnswer);
    // The same with as many buttons as `answers` (at least one): the index of the one pressed; Escape and closing
    // the box answer with the last one, which must mean "do nothing".
    virtual int AskAmong(QWidget* parent, const QString& title, const QString& text, const QStringList& answers,
                         int defaultAnswer);
};

} // namespace tarvelin
