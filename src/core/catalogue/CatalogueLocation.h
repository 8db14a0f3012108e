#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvelin {

// The environment's say in where data files live, as the XDG base directory rules read it. An empty text is a
// variable that is unset or empty: both mean the rules' default.
struct DataFolderEnvironment {
    std::string xdgDataHome; // XDG_DATA_HOME
    std::string xdgDataDirs; // XDG_DATA_DIRS
    std::string home;        // HOME
};

// The places the catalogue `projenc.ini` is looked for, in order: beside the program (a build tree, or a copy the
// author keeps next to the program), then the author's own data folder, then the data folder of the prefix the
// program is installed in (../share/tarvelin/ from the program's folder, so that any prefix works), then each system
// data folder; a place already named is not named again. Folders that are not absolute are ignored, as the base
// directory rules say; an unset or empty XDG_DATA_DIRS is "/usr/local/share/:/usr/share/"; without XDG_DATA_HOME and
// HOME there is no own data folder.
//   "/opt/t/bin/", {"", "", "/home/a"}
//       -> /opt/t/bin/projenc.ini, /home/a/.local/share/tarvelin/projenc.ini, /opt/t/share/tarvelin/projenc.ini,
//          /usr/local/share/tarvelin/projenc.ini, /usr/share/tarvelin/projenc.ini
//   "/usr/bin", {"/x//", "/a:rel::/b/", "/home/a"}
//       -> /usr/bin/projenc.ini, /x/tarvelin/projenc.ini, /usr/share/tarvelin/projenc.ini, /a/tarvelin/projenc.ini,
//          /b/tarvelin/projenc.ini
//   "/usr/bin/", {"rel", "", ""} -> /usr/bin/projenc.ini, /usr/share/tarvelin/projenc.ini,
//                                  /usr/local/share/tarvelin/projenc.ini
[[nodiscard]] std::vector<std::string> CatalogueCandidates(const std::string& programFolder,
                                                           const DataFolderEnvironment& environment);

// The first of CatalogueCandidates that `isFile` accepts. When none does, the one beside the program: the message
// that no catalogue could be read then names the first place it is looked for, as it always has.
//   isFile accepts only /usr/share/tarvelin/projenc.ini -> /usr/share/tarvelin/projenc.ini
//   isFile accepts it and /home/a/.local/share/tarvelin/projenc.ini -> the one under /home/a
//   isFile accepts nothing -> /opt/t/bin/projenc.ini
[[nodiscard]] std::string LocateCatalogue(const std::string& programFolder, const DataFolderEnvironment& environment,
                                          const std::function<bool(const std::string&)>& isFile);

// The author's own data folder for Tarvelin, ending in "/": $XDG_DATA_HOME/tarvelin/ or $HOME/.local/share/tarvelin/;
// empty when neither is usable. The catalogue is looked for there, and the output goes there when the program's
// folder cannot be written.
//   {"/x/", "", "/home/a"} -> "/x/tarvelin/";  {"rel", "", "/home/a"} -> "/home/a/.local/share/tarvelin/"
//   {"", "", ""} -> ""
[[nodiscard]] std::string UserDataFolder(const DataFolderEnvironment& environment);

// The places another shipped data file (the verdict rules "verdict-rules.txt") is looked for: the same folders, in the
// same order, as the catalogue.
//   "/opt/t/bin/", {"", "", "/home/a"}, "verdict-rules.txt"
//       -> /opt/t/bin/verdict-rules.txt, /home/a/.local/share/tarvelin/verdict-rules.txt,
//          /usr/local/share/tarvelin/verdict-rules.txt, /usr/share/tarvelin/verdict-rules.txt
[[nodiscard]] std::vector<std::string> DataFileCandidates(const std::string& programFolder,
                                                          const DataFolderEnvironment& environment,
                                                          const std::string& fileName);

// LocateCatalogue for another data file: the first candidate `isFile` accepts, else the one beside the program.
[[nodiscard]] std::string LocateDataFile(const std::string& programFolder, const DataFolderEnvironment& environment,
                                         const std::string& fileName,
                                         const std::function<bool(const std::string&)>& isFile);

// The author's own config folder for Tarvelin, ending in "/": $XDG_CONFIG_HOME/tarvelin/ when XDG_CONFIG_HOME is
// absolute, else $HOME/.config/tarvelin/; empty when neither is usable. The author's own verdict rules live there.
//   "/cfg/", "/home/a" -> "/cfg/tarvelin/";  "", "/home/a" -> "/home/a/.config/tarvelin/";  "rel", "" -> ""
[[nodiscard]] std::string UserConfigFolder(const std::string& xdgConfigHome, const std::string& home);

// The message when no catalogue was found: the missing file's words, every place it was looked for, and the option
// that names one.
//   {"/opt/t/bin/projenc.ini", "/usr/share/tarvelin/projenc.ini"} ->
//   "Ini File Missing.  Please reinstall the software\r\n\r\nLooked for the catalogue in:\r\n
//    /opt/t/bin/projenc.ini\r\n/usr/share/tarvelin/projenc.ini\r\n\r\nOr name one with --catalogue FILE."
[[nodiscard]] std::string CatalogueNotFoundText(const std::vector<std::string>& placesLookedIn);

// Whether `programFolder` is the folder of a build tree (it holds the file "tarvelin-build-tree", which the build
// writes there and an install never copies). Only a program run from its build tree writes its report and answers
// beside itself; an installed one writes into the author's own data folder.
[[nodiscard]] bool IsBuildTree(const std::string& programFolder);

// CatalogueCandidates with this process's environment.
[[nodiscard]] std::vector<std::string> DefaultCatalogueCandidates(const std::string& programFolder);

// This process's XDG_DATA_HOME, XDG_DATA_DIRS and HOME (the account's home folder where HOME is unset or empty).
[[nodiscard]] DataFolderEnvironment ProcessDataFolderEnvironment();

// LocateCatalogue with this process's environment, accepting regular files only.
[[nodiscard]] std::string DefaultCatalogue(const std::string& programFolder);

// LocateDataFile with this process's environment, accepting regular files only.
[[nodiscard]] std::string DefaultDataFile(const std::string& programFolder, const std::string& fileName);

// UserConfigFolder with this process's XDG_CONFIG_HOME and home folder.
[[nodiscard]] std::string DefaultUserConfigFolder();

} // namespace tarvelin
