#include "WizardLook.h"

#include <QFontDatabase>
#include <QImageReader>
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

// The first of `families` that is installed, alone. Handed a list whose first face is missing, Qt asks fontconfig for
// that face's own substitutes (a full sort of every installed face, a few hundred microseconds each time) before it
// looks at the rest of the list, and may then settle on fontconfig's choice instead of ours. Naming the face that
// will be drawn keeps our order and lets every role that ends on the same face share its font.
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

namespace {

// A PNG of the bundled resources, read by Qt's own PNG reader. QPixmap's loader would first load every installed
// image plug-in (GIF, ICO, JPEG, and libjpeg with it) to ask each whether it reads PNG better: a few milliseconds of
// every start for a picture whose format is known.
QPixmap BundledPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

QPixmap LogoPicture() {
    // Shown three times (header, first and last page); read once.
    static const QPixmap logo = BundledPng(QStringLiteral(":/tarvelin/logo.png"));
    return logo;
}

QPixmap IconPicture() {
    return BundledPng(QStringLiteral(":/tarvelin/icon.png"));
}

} // namespace tarvelin
