#include "MessageBoxSeam.h"

#include "ByteText.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarvelin {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxSeam::Inform(QWidget* parent, const Message& message) {
    const QString title = message.title.empty() ? QString::fromLatin1(kProgramTitle) : TextFromBytes(message.title);
    // Texts arrive with CR LF line breaks; a bare line feed is what the box breaks lines on.
    QString text = TextFromBytes(message.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(BoxIcon(message.icon), title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxSeam::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int MessageBoxSeam::AskThreeWay(QWidget* parent, const QString& title, const QString& text,
                                const std::array<QString, 3>& answers, int defaultAnswer) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    // The two answers that act first, in the order given, then the one that does nothing.
    const std::array<QPushButton*, 3> buttons = {box.addButton(answers[0], QMessageBox::AcceptRole),
                                                 box.addButton(answers[1], QMessageBox::AcceptRole),
                                                 box.addButton(answers[2], QMessageBox::RejectRole)};
    if (defaultAnswer >= 0 && defaultAnswer < 3)
        box.setDefaultButton(buttons[static_cast<std::size_t>(defaultAnswer)]);
    box.setEscapeButton(buttons[2]);
    box.exec();
    for (int index = 0; index < 3; ++index) {
        if (box.clickedButton() == buttons[static_cast<std::size_t>(index)])
            return index;
    }
    return 2;
}

int MessageBoxSeam::AskAmong(QWidget* parent, const QString& title, const QString& text, const QStringList& answers,
                             int defaultAnswer) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    for (qsizetype index = 0; index < answers.size(); ++index) {
        const bool last = index + 1 == answers.size();
        buttons.push_back(box.addButton(answers[index], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    if (buttons.isEmpty())
        return -1;
    if (defaultAnswer >= 0 && defaultAnswer < buttons.size())
        box.setDefaultButton(buttons[defaultAnswer]);
    box.setEscapeButton(buttons.back());
    box.exec();
    const qsizetype pressed = buttons.indexOf(static_cast<QPushButton*>(box.clickedButton()));
    return static_cast<int>(pressed >= 0 ? pressed : buttons.size() - 1);
}

} // namespace tarvelin
