#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace tarvelin {

// Where a window goes, given where it was last and the screens present now. A remembered place counts only while
// the middle of its top edge (where the title bar is grabbed) lies on one of `screens` (their available areas, without
// panels and docks); otherwise the window gets `fallback` (its size and place as designed) on `primary`. Either way
// it is then fitted to its screen: a resizable window shrinks to the screen's area where it is larger, and every
// window is moved so that its top left corner, and as much of the rest as fits, is on the screen.
// Examples (screens {0,0 1280x900}, primary the same):
//   saved {100,100 900x560}, resizable                 -> {100,100 900x560}
//   saved {2000,100 900x560} (a screen that is gone)   -> fallback, fitted
//   fallback {77,148 1350x840}, resizable              -> {0,60 1280x840}
//   saved {900,700 485x443}, fixed size                -> {795,457 485x443}
//   saved {-50,10 485x443}, fixed size                 -> {0,10 485x443}
[[nodiscard]] QRect FittedPlace(const QRect& saved, const QRect& fallback, bool resizable, const QList<QRect>& screens,
                                const QRect& primary);

// Gives `window` the place remembered under `key` in the per-user settings, fitted to the screens present now (see
// FittedPlace); `fallback` where nothing usable is remembered. A window of fixed size keeps its size.
void RestoreWindowPlace(QWidget& window, const QString& key, const QRect& fallback);

// Remembers `window`'s place and size under `key` (a maximised or minimised window: its normal place).
void SaveWindowPlace(const QWidget& window, const QString& key);

} // namespace tarvelin
