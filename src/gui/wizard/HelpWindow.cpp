/*
 * Shows one bundled HTML topic at a time in a read-only text view, picked by number through a
 * resource path, with a plain note in its place when the file cannot be opened.
 */
#include "HelpWindow.h"

#include "WizardLook.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tarvelin {

// Qt::Window keeps this a separate window even when it has a parent.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Tarvelin Help"));
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("helpText"));
    // Topics are bundled pages; nothing in them leads outside the program.
    m_text->setOpenLinks(false);
    layout->addWidget(m_text);
}

bool HelpWindow::ShowTopic(int contextNumber) {
    // Set before the lookup, so Topic() also reports a number that has no page.
    m_topic = contextNumber;
    EnsureWizardResources();
    // 1010 opens :/tarvelin/help/1010.html.
    QFile topic(QStringLiteral(":/tarvelin/help/%1.html").arg(contextNumber));
    if (!topic.open(QIODevice::ReadOnly)) {
        m_text->setPlainText(QStringLiteral("There is no help topic %1.").arg(contextNumber));
        return false;
    }
    m_text->setHtml(QString::fromUtf8(topic.readAll()));
    return true;
}

QString HelpWindow::TopicText() const {
    return m_text->toPlainText();
}

} // namespace tarvelin
