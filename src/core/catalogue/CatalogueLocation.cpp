#include "catalogue/CatalogueLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarvelin {

namespace {

constexpr const char* kCatalogueName = "projenc.ini";
constexpr const char* kDefaultDataDirs = "/usr/local/share/:/usr/share/";
constexpr const char* kBuildTreeMark = "tarvelin-build-tree";

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool IsAbsolute(const std::string& folder) {
    return !folder.empty() && folder.front() == '/';
}

// "/x//" -> "/x"; "/" -> "/"
std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// "/x//" -> "/x/tarvelin/"; "/" -> "/tarvelin/"
std::string TarvelinFolderIn(const std::string& folder) {
    std::string path = WithoutTrailingSlashes(folder);
    if (path.back() != '/')
        path += '/';
    return path + "tarvelin/";
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string(value);
}

} // namespace

std::string UserDataFolder(const DataFolderEnvironment& environment) {
    if (IsAbsolute(environment.xdgDataHome))
        return TarvelinFolderIn(environment.xdgDataHome);
    if (IsAbsolute(environment.home)) {
        const std::string home = WithoutTrailingSlashes(environment.home);
        return TarvelinFolderIn((home == "/" ? std::string{} : home) + "/.local/share");
    }
    return {};
}

std::string UserConfigFolder(const std::string& xdgConfigHome, const std::string& home) {
    if (IsAbsolute(xdgConfigHome))
        return TarvelinFolderIn(xdgConfigHome);
    if (IsAbsolute(home)) {
        const std::string folder = WithoutTrailingSlashes(home);
        return TarvelinFolderIn((folder == "/" ? std::string{} : folder) + "/.config");
    }
    return {};
}

std::vector<std::string> CatalogueCandidates(const std::string& programFolder,
                                             const DataFolderEnvironment& environment) {
    return DataFileCandidates(programFolder, environment, kCatalogueName);
}

std::vector<std::string> DataFileCandidates(const std::string& programFolder, const DataFolderEnvironment& environment,
                                            const std::string& fileName) {
    std::vector<std::string> candidates;
    std::string beside = programFolder;
    if (!beside.empty() && beside.back() != '/')
        beside += '/';
    candidates.push_back(beside + fileName);
    const auto add = [&candidates](std::string path) {
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
            candidates.push_back(std::move(path));
    };

    if (const std::string own = UserDataFolder(environment); !own.empty())
        add(own + fileName);
    // The prefix the program is installed in, whichever it is: <prefix>/bin/../share/tarvelin/.
    if (IsAbsolute(beside)) {
        const std::filesystem::path installed =
            (std::filesystem::path(beside) / ".." / "share" / "tarvelin" / fileName).lexically_normal();
        add(installed.string());
    }

    const std::string dirs = environment.xdgDataDirs.empty() ? kDefaultDataDirs : environment.xdgDataDirs;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (const std::string folder = dirs.substr(start, end - start); IsAbsolute(folder))
            add(TarvelinFolderIn(folder) + fileName);
        start = end + 1;
    }
    return candidates;
}

std::string LocateCatalogue(const std::string& programFolder, const DataFolderEnvironment& environment,
                            const std::function<bool(const std::string&)>& isFile) {
    return LocateDataFile(programFolder, environment, kCatalogueName, isFile);
}

std::string LocateDataFile(const std::string& programFolder, const DataFolderEnvironment& environment,
                           const std::string& fileName, const std::function<bool(const std::string&)>& isFile) {
    const std::vector<std::string> candidates = DataFileCandidates(programFolder, environment, fileName);
    for (const std::string& candidate : candidates) {
        if (isFile(candidate))
            return candidate;
    }
    return candidates.front();
}

DataFolderEnvironment ProcessDataFolderEnvironment() {
    DataFolderEnvironment environment{Variable("XDG_DATA_HOME"), Variable("XDG_DATA_DIRS"), Variable("HOME")};
    if (environment.home.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            entry.pw_dir != nullptr)
            environment.home = entry.pw_dir;
    }
    return environment;
}

std::string CatalogueNotFoundText(const std::vector<std::string>& placesLookedIn) {
    std::string text = "Ini File Missing.  Please reinstall the software\r\n\r\nLooked for the catalogue in:";
    for (const std::string& place : placesLookedIn)
        text += "\r\n" + place;
    return text + "\r\n\r\nOr name one with --catalogue FILE.";
}

bool IsBuildTree(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return !folder.empty() && IsRegularFile(folder + kBuildTreeMark);
}

std::vector<std::string> DefaultCatalogueCandidates(const std::string& programFolder) {
    return CatalogueCandidates(programFolder, ProcessDataFolderEnvironment());
}

std::string DefaultCatalogue(const std::string& programFolder) {
    return DefaultDataFile(programFolder, kCatalogueName);
}

std::string DefaultDataFile(const std::string& programFolder, const std::string& fileName) {
    return LocateDataFile(programFolder, ProcessDataFolderEnvironment(), fileName, IsRegularFile);
}

std::string DefaultUserConfigFolder() {
    return UserConfigFolder(Variable("XDG_CONFIG_HOME"), ProcessDataFolderEnvironment().home);
}

} // namespace tarvelin
