// Any bytes as a scrambled line: UnscrambleLine must answer without crashing, agree with the digit rule written
// out plainly, and give back what ScrambleLine made.
#include "catalogue/Scrambler.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<std::string> ByTheRule(std::string_view scrambled, std::uint8_t key) {
    if (scrambled.size() % 2 != 0 || scrambled.size() / 2 > tarvelin::kMaxPlainLine)
        return std::nullopt;
    auto digit = [](unsigned char code) { return code <= 57 ? code - 48 : code - 55; };
    std::string plain;
    for (std::size_t j = 0; j < scrambled.size() / 2; ++j) {
        const int high = digit(static_cast<unsigned char>(scrambled[2 * j]));
        const int low = digit(static_cast<unsigned char>(scrambled[2 * j + 1]));
        if (high < 0 || low < 0 || 16 * high + low > 255)
            return std::nullopt;
        plain += static_cast<char>((16 * high + low) ^ (key + j % 5));
    }
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the key; the rest is the line.
    const auto key = static_cast<std::uint8_t>(data[0] % (tarvelin::kMaxDataFileKey + 1));
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto plain = tarvelin::UnscrambleLine(line, key);
    if (plain != ByTheRule(line, key))
        std::abort();

    const auto scrambled = tarvelin::ScrambleLine(line, key);
    if (scrambled.has_value() != (line.size() <= tarvelin::kMaxPlainLine))
        std::abort();
    if (scrambled && tarvelin::UnscrambleLine(*scrambled, key) != std::optional<std::string>(line))
        std::abort();
    return 0;
}
