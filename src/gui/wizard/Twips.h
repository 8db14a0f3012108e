#pragma once

#include <QRect>

namespace tarvelin {

// Window layouts are drawn up in twips, 1440 to the inch; at 96 dots per inch 15 twips make one device-independent
// pixel, and Qt scales those for the screen.
[[nodiscard]] constexpr int Twips(int twips) {
    return (twips + 7) / 15;
}
[[nodiscard]] constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

} // namespace tarvelin
