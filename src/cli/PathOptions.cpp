#include "PathOptions.h"

#include "SubmitViews.h"
#include "history/RunHistory.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tarvelin::cli {

std::string EmptyPathProblem(const CLI::Option& option, const std::string& value, bool folder) {
    if (option.count() == 0 || !value.empty())
        return {};
    return option.get_name() + (folder ? ": the folder must not be empty" : ": the file name must not be empty");
}

std::string CatalogueFileProblem(const std::string& path) {
    struct stat info {};
    // stat follows a link: a link to a catalogue is a catalogue.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "no such file: " + Printable(path);
        return "cannot read " + Printable(path) + ": " + std::strerror(errno);
    }
    const std::string shown = Printable(path);
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return shown + " is a folder, not a catalogue file";
    if (S_ISFIFO(info.st_mode))
        return shown + " is a FIFO (named pipe), not a catalogue file";
    if (S_ISSOCK(info.st_mode))
        return shown + " is a socket, not a catalogue file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return shown + " is a device, not a catalogue file";
    return shown + " is not a regular file";
}

std::string HistoryPath(const std::string& given) {
    return given.empty() ? DefaultHistoryPath() : given;
}

} // namespace tarvelin::cli
