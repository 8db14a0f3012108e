#include "catalogue/DataFileEncoder.h"

#include "catalogue/LineReader.h"
#include "catalogue/Scrambler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarvelin {

namespace {

CodingResult Failure(const std::string& file, const std::string& what, std::size_t written) {
    return {false, file + ": " + what, written};
}

std::string LineFailure(std::size_t number, const std::string& what) {
    return "line " + std::to_string(number) + ": " + what;
}

std::string SystemError(int errorNumber) {
    return std::strerror(errorNumber != 0 ? errorNumber : EIO);
}

std::string KeyFailure(std::uint8_t key) {
    return "key " + std::to_string(key) + " is outside 0 to " + std::to_string(kMaxDataFileKey);
}

// Why UnscrambleLine refused a line of at most kMaxScrambledLine digits, for the error message.
std::string WhyNotScrambled(std::string_view line) {
    if (line.size() % 2 != 0)
        return "odd number of digits (" + std::to_string(line.size()) + "), not a scrambled line";
    for (std::size_t j = 0; j + 1 < line.size(); j += 2) {
        if (!HexPairToByte(line.substr(j, 2)))
            return "characters " + std::to_string(j + 1) + " and " + std::to_string(j + 2) +
                   " are not a pair of hexadecimal digits, not a scrambled line";
    }
    return "not a scrambled line";
}

} // namespace

CodingResult DataFileEncoder::EncodeDataFile() const {
    if (Key > kMaxDataFileKey)
        return Failure(FullEncodedFileName, KeyFailure(Key), 0);
    LineReader input(kMaxPlainLine + 1);
    if (!input.Open(FullFileToEncode))
        return Failure(FullFileToEncode, "cannot open for reading: " + SystemError(input.ErrorNumber()), 0);
    // Emptying the output first would destroy the plain file if both names lead to the same file.
    std::error_code sameError;
    if (std::filesystem::equivalent(FullFileToEncode, FullEncodedFileName, sameError))
        return Failure(FullEncodedFileName, "is the file to encode itself; it would be emptied", 0);
    std::ofstream output(FullEncodedFileName, std::ios::binary | std::ios::trunc);
    if (!output)
        return Failure(FullEncodedFileName, "cannot create: " + SystemError(errno), 0);

    CodingResult result;
    std::size_t number = 0;
    while (input.ReadLine()) {
        ++number;
        if (input.Failed()) {
            result = Failure(FullFileToEncode, LineFailure(number, "cannot read: " + SystemError(input.ErrorNumber())),
                             result.lines);
            break;
        }
        if (input.LineLength() > kMaxPlainLine) {
            result = Failure(FullFileToEncode,
                             LineFailure(number, std::to_string(input.LineLength()) +
                                                     " characters, more than a line may hold (" +
                                                     std::to_string(kMaxPlainLine) + ")"),
                             result.lines);
            break;
        }
        const auto scrambled = ScrambleLine(input.Line(), Key);
        if (!scrambled) {
            result = Failure(FullFileToEncode, LineFailure(number, "cannot be scrambled"), result.lines);
            break;
        }
        output.write(scrambled->data(), static_cast<std::streamsize>(scrambled->size()));
        output.write("\r\n", 2);
        if (!output) {
            result =
                Failure(FullEncodedFileName, LineFailure(number, "cannot write: " + SystemError(errno)), result.lines);
            break;
        }
        ++result.lines;
    }
    if (result.ok && input.Failed())
        result =
            Failure(FullFileToEncode,
                    LineFailure(std::max<std::size_t>(number, 1), "cannot read: " + SystemError(input.ErrorNumber())),
                    result.lines);
    input.Close();
    // The lines written so far stay in the file; a failure to flush them is a failure too.
    output.close();
    if (result.ok && !output)
        result = Failure(FullEncodedFileName, "cannot write: " + SystemError(errno), result.lines);
    return result;
}

CodingResult DecodeDataFile(const std::string& scrambledPath, std::uint8_t key, std::string& out) {
    if (key > kMaxDataFileKey)
        return Failure(scrambledPath, KeyFailure(key), 0);
    LineReader input(kMaxScrambledLine + 1);
    if (!input.Open(scrambledPath))
        return Failure(scrambledPath, "cannot open for reading: " + SystemError(input.ErrorNumber()), 0);
    CodingResult result;
    std::string plain;
    std::size_t number = 0;
    while (input.ReadLine()) {
        ++number;
        if (input.Failed())
            break;
        if (input.LineLength() > kMaxScrambledLine)
            return Failure(scrambledPath,
                           LineFailure(number, std::to_string(input.LineLength()) +
                                                   " digits, more than a scrambled line may hold (" +
                                                   std::to_string(kMaxScrambledLine) + ")"),
                           result.lines);
        if (!UnscrambleLineInto(input.Line(), key, plain))
            return Failure(scrambledPath, LineFailure(number, WhyNotScrambled(input.Line())), result.lines);
        out.append(plain);
        out.append("\r\n");
        ++result.lines;
    }
    if (input.Failed())
        return Failure(
            scrambledPath,
            LineFailure(std::max<std::size_t>(number, 1), "cannot read: " + SystemError(input.ErrorNumber())),
            result.lines);
    return result;
}

} // namespace tarvelin
