#include "WizardLook.h"

#include <QFontDatabase>
#include <QStringList>

static void InitWizardResources() {
    Q_INIT_RESOURCE(wizard);
}

namespace tarvelin {

void EnsureWizardResources() {
    static const bool done = (InitWizardResources(), true);
    (void)done;
}

namespace {

// The first of `families` that is installed, alone. Handed a list whose first face is missing, Qt asks fontconfig
// for that face's substitutes (a sort of every installed face, some hundreds of microseconds) before it tries the
// next one: nine such sorts before the first page was painted. The face drawn is the same; roles that end on the
// same face now also share it.
QStringList InstalledFace(std::initializer_list<QString> families) {
    static const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return {family};
    }
    return {*std::prev(families.end())};
}

} // namespace

QFont WizardFont(WizardFontRole role) {
    QFont font;
    switch (role) {
    case WizardFontRole::Window:
        font.setFamilies(InstalledFace({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}));
        font.setPointSizeF(8);
        font.setStretch(QFont::SemiCondensed);
        break;
    case WizardFontRole::Panel:
        font.setFamilies(InstalledFace(
            {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")}));
        font.setPointSizeF(8);
        font.setStretch(QFont::SemiCondensed);
        break;
    case WizardFontRole::Title:
        font.setFamilies(InstalledFace({QStringLiteral("Broadway BT"), QStringLiteral("Broadway"),
                                        QStringLiteral("Cooper Black"), QStringLiteral("DejaVu Serif")}));
        font.setPointSizeF(15);
        font.setWeight(QFont::Black);
        font.setItalic(true);
        break;
    case WizardFontRole::Display:
        font.setFamilies(InstalledFace({QStringLiteral("Broadway BT"), QStringLiteral("Broadway"),
                                        QStringLiteral("Cooper Black"), QStringLiteral("DejaVu Serif")}));
        font.setPointSizeF(8);
        font.setBold(true);
        font.setStretch(QFont::SemiCondensed);
        break;
    case WizardFontRole::Script:
    case WizardFontRole::ScriptLarge:
        font.setFamilies(InstalledFace({QStringLiteral("Calligraph421 BT"), QStringLiteral("Calligraph421"),
                                        QStringLiteral("URW Chancery L"), QStringLiteral("DejaVu Serif")}));
        font.setPointSizeF(role == WizardFontRole::Script ? 9 : 12);
        font.setItalic(true);
        break;
    }
    return font;
}

QPixmap LogoPicture() {
    return QPixmap(QStringLiteral(":/tarvelin/logo.png"));
}

QPixmap IconPicture() {
    return QPixmap(QStringLiteral(":/tarvelin/icon.png"));
}

} // namespace tarvelin
