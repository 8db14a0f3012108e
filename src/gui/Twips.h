#pragma once

#include <QRect>

namespace tarvelin {

// The windows' layouts are drawn up in twips, 1440 to the inch: at 96 dots per inch 15 twips make one
// device-independent pixel, and Qt scales those for the screen. The wizard and the report viewer both measure with
// this one rule.
inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel (15 is odd, so there is no tie): 0 -> 0, 7 -> 0, 8 -> 1, 9416 -> 628, -8 -> -1.
[[nodiscard]] constexpr int Twips(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

[[nodiscard]] constexpr int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

[[nodiscard]] constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

// A place kept in twips, for layouts that reckon with the twips themselves before they turn them into pixels.
struct TwipsPlace {
    int left;
    int top;
    int width;
    int height;
};

[[nodiscard]] constexpr QRect TwipsRect(const TwipsPlace& place) {
    return TwipsRect(place.left, place.top, place.width, place.height);
}

} // namespace tarvelin
