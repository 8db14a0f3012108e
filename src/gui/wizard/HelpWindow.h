#pragma once

#include <QWidget>

class QTextBrowser;

namespace tarvelin {

// The small help window that F1 opens: the bundled topic for a page's context number (1010 for the first page,
// 1020 for the second, ... 1060 for the last).
class HelpWindow final : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the topic; false (and a short note in the window) when no topic has that number.
    bool ShowTopic(int contextNumber);
    [[nodiscard]] int Topic() const { return m_topic; }
    [[nodiscard]] QString TopicText() const;

private:
    QTextBrowser* m_text = nullptr;
    int m_topic = 0;
};

} // namespace tarvelin
