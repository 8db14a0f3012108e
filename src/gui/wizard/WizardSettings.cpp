#include "WizardSettings.h"

#include <QSettings>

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

} // namespace tarvelin
