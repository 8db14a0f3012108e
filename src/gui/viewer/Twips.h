#pragma once

namespace tarvelin {

// Window measures are kept in twips (1440 to the inch, 15 to a device-independent pixel), as the window's layout is
// given in them; Qt scales device-independent pixels for the screen.
inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel, halves up: 0 -> 0, 7 -> 0, 8 -> 1, 9416 -> 628, 4925 -> 328.
constexpr int TwipsToPixels(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

constexpr int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

} // namespace tarvelin
