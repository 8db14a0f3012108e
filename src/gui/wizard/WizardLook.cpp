#include "WizardLook.h"

#include <QStringList>

static void InitWizardResources() {
    Q_INIT_RESOURCE(wizard);
}

namespace tarvelin {

void EnsureWizardResources() {
    static const bool done = (InitWizardResources(), true);
    (void)done;
}

QFont WizardFont(WizardFontRole role) {
    QFont font;
    switch (role) {
    case WizardFontRole::Window:
        font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
        font.setPointSizeF(8);
        font.setStretch(QFont::SemiCondensed);
        break;
    case WizardFontRole::Panel:
        font.setFamilies(
            {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
        font.setPointSizeF(8);
        font.setStretch(QFont::SemiCondensed);
        break;
    case WizardFontRole::Title:
        font.setFamilies({QStringLiteral("Broadway BT"), QStringLiteral("Broadway"), QStringLiteral("Cooper Black"),
                          QStringLiteral("DejaVu Serif")});
        font.setPointSizeF(15);
        font.setWeight(QFont::Black);
        font.setItalic(true);
        break;
    case WizardFontRole::Display:
        font.setFamilies({QStringLiteral("Broadway BT"), QStringLiteral("Broadway"), QStringLiteral("Cooper Black"),
                          QStringLiteral("DejaVu Serif")});
        font.setPointSizeF(8);
        font.setBold(true);
        font.setStretch(QFont::SemiCondensed);
        break;
    case WizardFontRole::Script:
    case WizardFontRole::ScriptLarge:
        font.setFamilies({QStringLiteral("Calligraph421 BT"), QStringLiteral("Calligraph421"),
                          QStringLiteral("URW Chancery L"), QStringLiteral("DejaVu Serif")});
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
