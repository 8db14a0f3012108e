#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tarvelin {

// The small separate window with one line of text that is up while the main window does a long piece of work.
// It has no buttons; closing it by its frame destroys it, and the next use makes a new one.
class WaitForm final : public QWidget {
    Q_OBJECT

public:
    explicit WaitForm(QWidget* parent = nullptr);

    // Sets the text; the window's visibility does not change.
    void DisplayMsg(const QString& message);
    [[nodiscard]] QString Message() const;

private:
    QLabel* m_lblMsg = nullptr;
};

// Owns the one wait window of the program and shows or hides it for the main window.
class WaitMessage final {
public:
    WaitMessage() = default;
    ~WaitMessage();
    WaitMessage(const WaitMessage&) = delete;
    WaitMessage& operator=(const WaitMessage&) = delete;

    // Creates the window if there is none, sets the text and shows it (not modal). Returns once the text is
    // painted, so that the work that follows runs with the message on the screen.
    void ShowWaitMessage(const QString& message);
    // Hides the window (creating it hidden if there is none) and empties its text.
    void HideWaitMessage();

    // The window, or null while it does not exist.
    [[nodiscard]] WaitForm* Window() const { return m_form.data(); }

private:
    WaitForm* Form();

    QPointer<WaitForm> m_form;
};

// Shows the wait message for the life of the guard, so that every way out of an operation hides it again.
class WaitMessageGuard final {
public:
    WaitMessageGuard(WaitMessage& wait, const QString& message) : m_wait(wait) { m_wait.ShowWaitMessage(message); }
    ~WaitMessageGuard() { m_wait.HideWaitMessage(); }
    WaitMessageGuard(const WaitMessageGuard&) = delete;
    WaitMessageGuard& operator=(const WaitMessageGuard&) = delete;

private:
    WaitMessage& m_wait;
};

} // namespace tarvelin
