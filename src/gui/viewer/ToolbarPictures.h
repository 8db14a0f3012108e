#pragma once

#include <QList>
#include <QPixmap>

namespace tarvelin {

inline constexpr int kToolbarPictureSize = 24;

// The six pictures of the viewer's toolbar, in button order: back, forward, stop, refresh, home, search. Each is
// 24 x 24 pixels on a transparent ground, drawn here so that they look the same under every style.
[[nodiscard]] QList<QPixmap> MakeToolbarPictures();

} // namespace tarvelin
