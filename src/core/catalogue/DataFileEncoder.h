#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvelin {

// Outcome of encoding or decoding a whole file. On failure `error` is one line naming the file and, where a line
// is at fault, its number (from 1); the output keeps the lines written before the failure.
//   "/tmp/proj.ini: line 7: 1002 characters, more than a line may hold (1001)"
//   "/tmp/missing.ini: cannot open for reading: No such file or directory"
struct CodingResult {
    bool ok = true;
    std::string error;
    std::size_t lines = 0; // lines written
};

// Turns the plain catalogue into the scrambled one, line by line, each written with CR LF.
// A line ends at CR; a LF right after a CR belongs to the line end, any other LF is part of the line; the last
// line needs no line end, and an empty file gives an empty file. The output is only created (or emptied) once the
// input could be opened.
struct DataFileEncoder {
    std::string FullFileToEncode;
    std::string FullEncodedFileName;
    std::uint8_t Key = 0;

    [[nodiscard]] CodingResult EncodeDataFile() const;
};

// The inverse, for the command line: unscrambles every line of `scrambledPath` (read with the same line rules) and
// appends it, ended by CR LF, to `out`.
[[nodiscard]] CodingResult DecodeDataFile(const std::string& scrambledPath, std::uint8_t key, std::string& out);

} // namespace tarvelin
