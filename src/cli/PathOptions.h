#pragma once

#include <string>

namespace CLI {
class Option;
}

namespace tarvelin::cli {

// A path option given with an empty value is bad usage, never a silent fall back to the default: "" when `option`
// was not given or holds a path, else the usage line.
//   --catalogue ""   -> "--catalogue: the file name must not be empty"
//   --output ""      -> "--output: the folder must not be empty"
[[nodiscard]] std::string EmptyPathProblem(const CLI::Option& option, const std::string& value, bool folder = false);

// Why `path` cannot be read as a catalogue, naming what it is: "" for a regular file (or a link to one).
//   "/no/such"      -> "no such file: /no/such"
//   "/tmp"          -> "/tmp is a folder, not a catalogue file"
//   "/tmp/fifo"     -> "/tmp/fifo is a FIFO (named pipe), not a catalogue file"
//   "/dev/null"     -> "/dev/null is a device, not a catalogue file"
[[nodiscard]] std::string CatalogueFileProblem(const std::string& path);

// The run history a command uses: the one given with --history, else the default place.
[[nodiscard]] std::string HistoryPath(const std::string& given);

} // namespace tarvelin::cli
