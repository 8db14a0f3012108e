#pragma once

#include <cstdint>

namespace tarvelin {

// A piece of a buffer that the catalogue reader keeps: where it starts and how many bytes it has.
struct TextSpan {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

} // namespace tarvelin
