#include "WaitForm.h"

#include "Twips.h"

#include <QCoreApplication>
#include <QLabel>

namespace tarvelin {

WaitForm::WaitForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("WaitForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Form1"));
    const QRect client = TwipsRect(2952, 4008, 4872, 1632);
    resize(client.size());
    move(client.topLeft());
    m_lblMsg = new QLabel(QStringLiteral("Default Msg"), this);
    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    m_lblMsg->setAlignment(Qt::AlignCenter);
    m_lblMsg->setWordWrap(true);
    m_lblMsg->setGeometry(TwipsRect(480, 660, 3732, 732));
}

void WaitForm::DisplayMsg(const QString& message) {
    m_lblMsg->setText(message);
}

QString WaitForm::Message() const {
    return m_lblMsg->text();
}

WaitMessage::~WaitMessage() {
    delete m_form.data();
}

WaitForm* WaitMessage::Form() {
    if (m_form.isNull())
        m_form = new WaitForm();
    return m_form.data();
}

void WaitMessage::ShowWaitMessage(const QString& message) {
    WaitForm* form = Form();
    form->DisplayMsg(message);
    form->show();
    form->raise();
    // The work that follows runs on this thread and paints nothing until it ends: let the window appear and paint
    // now. User input stays queued until the work is over, as it would without this.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    form->repaint();
}

void WaitMessage::HideWaitMessage() {
    WaitForm* form = Form();
    form->hide();
    form->DisplayMsg(QString());
}

} // namespace tarvelin
