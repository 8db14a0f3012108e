#include "MessageBoxSeam.h"

#include "ByteText.h"

#include <QMessageBox>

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
    return box.exec() == QMessageBox::Yes;
}

} // namespace tarvelin
