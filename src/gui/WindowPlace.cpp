#include "WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace tarvelin {

namespace {

// The same per-user settings file as the wizard's other settings.
QString SettingsKey(const QString& key) {
    return QStringLiteral("WindowPlaces/") + key;
}

// The point the author grabs a window by: the middle of its top edge.
QPoint GrabPoint(const QRect& place) {
    return {place.left() + place.width() / 2, place.top()};
}

int Fitted(int start, int length, int areaStart, int areaLength) {
    // Too long for the area: it starts at the area's start, so that its title bar and left edge can be reached.
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

QRect FittedPlace(const QRect& saved, const QRect& fallback, bool resizable, const QList<QRect>& screens,
                  const QRect& primary) {
    QRect place = fallback;
    QRect screen = primary;
    if (saved.isValid()) {
        for (const QRect& candidate : screens) {
            if (candidate.contains(GrabPoint(saved))) {
                place = saved;
                screen = candidate;
                break;
            }
        }
    }
    if (!resizable)
        place.setSize(fallback.size());
    if (!screen.isValid())
        return place;
    if (resizable)
        place.setSize(place.size().boundedTo(screen.size()));
    place.moveTo(Fitted(place.left(), place.width(), screen.left(), screen.width()),
                 Fitted(place.top(), place.height(), screen.top(), screen.height()));
    return place;
}

void RestoreWindowPlace(QWidget& window, const QString& key, const QRect& fallback) {
    const QRect saved = QSettings(QStringLiteral("Wizards"), QString()).value(SettingsKey(key)).toRect();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const bool resizable = window.minimumSize() != window.maximumSize();
    const QRect place =
        FittedPlace(saved, fallback, resizable, screens, primary != nullptr ? primary->availableGeometry() : QRect());
    if (resizable)
        window.resize(place.size());
    window.move(place.topLeft());
}

void SaveWindowPlace(const QWidget& window, const QString& key) {
    const QRect place = window.isMaximized() || window.isMinimized() || window.isFullScreen()
                            ? window.normalGeometry()
                            : QRect(window.pos(), window.size());
    if (!place.isValid())
        return;
    // The settings file is written again (and synced to the disk) whenever a value is set, even to what it holds:
    // a window closed where it opened leaves it as it is.
    QSettings settings(QStringLiteral("Wizards"), QString());
    if (settings.value(SettingsKey(key)).toRect() != place)
        settings.setValue(SettingsKey(key), place);
}

} // namespace tarvelin
