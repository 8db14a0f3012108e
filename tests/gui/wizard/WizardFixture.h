#pragma once

#include "support/FakeConnectivity.h"
#include "support/TestSupport.h"

#include "Connectivity.h"
#include "catalogue/Scrambler.h"
#include "wizard/MessageBoxSeam.h"
#include "wizard/AuthorAnswers.h"
#include "wizard/WizardSettings.h"
#include "wizard/WizardStep.h"
#include "wizard/frmWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin {

// "Sites", "Submission", ...: a step as a failed expectation or a trace names it.
inline const char* StepName(WizardStep step) {
    constexpr const char* names[] = {"Intro", "Sites", "Categories", "Affiliates", "Submission", "Finished"};
    return names[StepIndex(step)];
}

inline void PrintTo(WizardStep step, std::ostream* out) {
    *out << StepName(step);
}

} // namespace tarvelin

namespace tarvelin::test {

// Answers every message box at once and keeps what it was asked.
class RecordingBoxes final : public MessageBoxSeam {
public:
    struct Shown {
        std::string title;
        std::string text;
        MessageIcon icon;
        std::vector<std::string> answers = {}; // the buttons of a three-way question
        int defaultAnswer = -1;                // the one Enter presses
    };
    void Inform(QWidget*, const Message& message) override {
        shown.push_back({message.title, message.text, message.icon});
        if (onInform)
            onInform(message);
    }
    bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
        questions.push_back({title.toStdString(), text.toStdString(), MessageIcon::None});
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    // Answers with the next of `choices`, or with the last button (the one that does nothing) when none is left.
    int AskThreeWay(QWidget*, const QString& title, const QString& text, const std::array<QString, 3>& buttons,
                    int defaultAnswer) override {
        questions.push_back({title.toStdString(),
                             text.toStdString(),
                             MessageIcon::None,
                             {buttons[0].toStdString(), buttons[1].toStdString(), buttons[2].toStdString()},
                             defaultAnswer});
        const int choice = choices.empty() ? 2 : choices.front();
        if (!choices.empty())
            choices.pop_front();
        return choice;
    }
    // Answers with the next of `choices`, or with the last button when none is left.
    int AskAmong(QWidget*, const QString& title, const QString& text, const QStringList& buttons,
                 int defaultAnswer) override {
        Shown question{title.toStdString(), text.toStdString(), MessageIcon::None, {}, defaultAnswer};
        for (const QString& button : buttons)
            question.answers.push_back(button.toStdString());
        questions.push_back(std::move(question));
        const int choice = choices.empty() ? static_cast<int>(buttons.size()) - 1 : choices.front();
        if (!choices.empty())
            choices.pop_front();
        return choice;
    }
    [[nodiscard]] std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& message : shown)
            texts.push_back(message.text);
        return texts;
    }
    std::vector<Shown> shown;
    std::vector<Shown> questions;
    std::deque<bool> answers;
    std::deque<int> choices;
    std::function<void(const Message&)> onInform;
};

inline constexpr const char* kNoConnectionText = "This application requires you to be connected to the internet.\r\n"
                                                 "You are not connected to internet. Please check.";
inline constexpr const char* kVersionText = "This Data File is not supported.\r\n\r\nPlease visit the website.";
inline constexpr const char* kPending = "  ---  ";
// A done site whose answer holds no message the verdict rules know (the local test sites answer a bare page).
inline constexpr const char* kDone = "Done: unknown";

// Plain catalogue lines of `count` enabled sites named "Site 1" ... whose forms lie under `root`
// ("http://127.0.0.1:PORT"); `version` is the file's format version.
inline std::vector<std::string> CatalogueLines(int count, const std::string& root, const std::string& version = "1.2",
                                               const std::string& method = "get") {
    std::vector<std::string> lines = {"Tarvelin test catalogue", version};
    for (int n = 1; n <= count; ++n) {
        const std::string name = "Site " + std::to_string(n);
        lines.insert(lines.end(),
                     {"", "enabled", "name=" + name, "url=" + root + "/s" + std::to_string(n) + "/",
                      "submitpage=" + root + "/s" + std::to_string(n) + "/form.html", "action=add", "method=" + method,
                      "padurl=pad", "cattype=" + std::to_string((n - 1) % 4 + 1), "cat=category"});
    }
    lines.push_back("");
    lines.push_back("");
    return lines;
}

// A wizard on a catalogue in a temporary folder, its answers and messages going to the test.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteIntroductionScreen(QString());
        QSettings(QStringLiteral("Wizards"), QString()).remove(QStringLiteral("WizardTemplate/SitesAtOnce"));
        QSettings(QStringLiteral("Wizards"), QString()).remove(QStringLiteral("WizardTemplate/NotContinued"));
    }

    void TearDown() override {
        wizard.reset();
        QApplication::processEvents();
    }

    std::filesystem::path WriteCatalogue(const std::vector<std::string>& lines) {
        return WriteScrambledFile(folder.Path() / "projenc.ini", lines, DataFileKey);
    }

    // The wizard's options: the catalogue (the test's own when ""), the output folder, the history, the message boxes
    // and the connectivity of the test.
    [[nodiscard]] WizardOptions Options(const std::string& catalogue = "") {
        WizardOptions options;
        options.cataloguePath =
            QString::fromStdString(catalogue.empty() ? (folder.Path() / "projenc.ini").string() : catalogue);
        options.outputFolder = outputFolder.isEmpty() ? QString::fromStdString(folder.Folder() + "out") : outputFolder;
        options.historyPath = historyPath.isEmpty() ? HistoryPath() : historyPath;
        options.connectivity = &connectivity;
        options.messageBoxes = &boxes;
        if (!useViewer)
            options.openReport = [this](const QString& path) { openedReports.push_back(path); };
        return options;
    }

    // Builds the window and runs its start-up; the window is shown when start-up lets it be.
    bool Start(const std::string& catalogue = "") {
        wizard = std::make_unique<frmWizard>(Options(catalogue));
        const bool started = wizard->Startup();
        if (started) {
            wizard->show();
            // The other pages follow the first one's painting.
            EXPECT_TRUE(QTest::qWaitFor([this] { return wizard->IsComplete(); }));
        }
        return started;
    }

    template <typename T = QWidget> T* Find(const char* name) const {
        T* widget = wizard->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QAbstractButton* Button(const char* name) const { return Find<QAbstractButton>(name); }

    // The test's own run history, in its temporary folder (never the user's).
    [[nodiscard]] QString HistoryPath() const {
        return QString::fromStdString((folder.Path() / "history.sqlite3").string());
    }

    void Click(const char* name) {
        QAbstractButton* button = Button(name);
        ASSERT_TRUE(button->isEnabled()) << name << " is disabled";
        button->click();
    }

    [[nodiscard]] bool WaitWindowOnScreen() const {
        return wizard->WaitWindow() != nullptr && wizard->WaitWindow()->isVisible();
    }

    TempDir folder;
    QString outputFolder;
    QString historyPath; // "" = HistoryPath()
    RecordingBoxes boxes;
    FakeConnectivity connectivity;
    std::vector<QString> openedReports;
    bool useViewer = false; // "&Display Result" opens the real viewer instead of recording the path
    std::unique_ptr<frmWizard> wizard;
};

} // namespace tarvelin::test
