/*
 * Keeps the wizard's answers between sessions. Each read or write opens its own QSettings on the
 * same per-user store, so the functions share no state in memory and need no order of calls.
 * Values may have been edited by hand, so the numeric and proxy readers check what they find and
 * fall back to a default.
 */
#include "WizardSettings.h"

#include "submission/SubmissionRun.h"

#include <QSettings>

#include <algorithm>

namespace tarvelin {

namespace {

QString Key(const char* name) {
    return QStringLiteral("WizardTemplate/") + QLatin1String(name);
}

} // namespace

QString ReadIntroductionScreen() {
    QSettings settings(QStringLiteral("Wizards"), QString());
    return settings.value(Key("IntroductionScreen"), QString()).toString();
}

void WriteIntroductionScreen(const QString& value) {
    QSettings settings(QStringLiteral("Wizards"), QString());
    settings.setValue(Key("IntroductionScreen"), value);
}

QString ReadWebAddress() {
    QSettings settings(QStringLiteral("Wizards"), QString());
    return settings.value(Key("WebAddress"), QString::fromLatin1(kDefaultWebAddress)).toString();
}

int ReadSitesAtOnce() {
    QSettings settings(QStringLiteral("Wizards"), QString());
    bool isNumber = false;
    // Going through text lets " 12 " count as 12. "2.5", or a number too large for int, fails to
    // convert and gives the default, not the nearest limit.
    const int stored = settings.value(Key("SitesAtOnce")).toString().trimmed().toInt(&isNumber);
    return isNumber ? std::clamp(stored, 1, kMaxSitesAtOnce) : kDefaultSitesAtOnce;
}

void WriteSitesAtOnce(int sites) {
    QSettings settings(QStringLiteral("Wizards"), QString());
    // Stored as given; the limits are applied on reading.
    settings.setValue(Key("SitesAtOnce"), sites);
}

namespace {

// A run as the setting names it: its number in the history and when it started, so that a history made anew (whose
// numbers start again) does not inherit the answer.
QString RunMark(std::int64_t run, const std::string& started) {
    // Run 7 started at "T" gives "7 T". Writer and reader both build the mark here, because the
    // answer is recognised by exact equality.
    return QString::number(run) + u' ' + QString::fromStdString(started);
}

} // namespace

bool DeclinedToContinue(std::int64_t run, const std::string& started) {
    QSettings settings(QStringLiteral("Wizards"), QString());
    // An unset value reads as "", which equals no mark, since a mark holds at least a digit and a
    // space.
    return settings.value(Key("NotContinued")).toString() == RunMark(run, started);
}

void RememberDeclinedToContinue(std::int64_t run, const std::string& started) {
    QSettings settings(QStringLiteral("Wizards"), QString());
    settings.setValue(Key("NotContinued"), RunMark(run, started));
}

ProxySetting ReadProxy(std::string& problem) {
    problem.clear();
    QSettings settings(QStringLiteral("Wizards"), QString());
    const std::string value = settings.value(Key("Proxy")).toString().trimmed().toStdString();
    if (value.empty())
        return {};
    // Tested before ProxyProblem, so that the word is not judged as an address; "NONE" counts too.
    if (QString::fromStdString(value).compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0)
        return {ProxySetting::Mode::None, {}};
    if (const std::string why = ProxyProblem(value); !why.empty()) {
        problem =
            "The proxy setting (Proxy in the [WizardTemplate] group of ~/.config/Wizards.conf) cannot be used: " + why +
            ".";
        // The rejected value is dropped, and the caller learns of it only through `problem`.
        return {};
    }
    return {ProxySetting::Mode::Given, value};
}

} // namespace tarvelin
