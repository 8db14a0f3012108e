#include "Commands.h"

#include "TerminalMessages.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace tarvelin::cli {

namespace {

// The same steps as the wizard takes before it fills its site list: version, then the records from the top.
int ListSites(const std::string& catalogue) {
    TerminalMessages messages;
    SiteDataFile file(catalogue, messages, DataFileKey);
    const std::string version = file.ReadDataFileVersion();
    if (file.LastReadFailed() || !file.CheckDataFileVersion(version))
        return 1;
    if (!file.OpenDataFile(true))
        return 1;
    std::string listing;
    for (file.ReadNextSite(); !file.Record().name.empty(); file.ReadNextSite()) {
        listing.append(file.Record().name);
        listing += '\t';
        listing.append(file.Record().url);
        listing += '\n';
    }
    file.CloseDataFile();
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
}

} // namespace

void AddSitesCommand(CLI::App& app, int& exitCode) {
    auto catalogue = std::make_shared<std::string>();
    auto* sites = app.add_subcommand("sites", "List the enabled sites of the catalogue, one \"name<TAB>url\" a line");
    sites->add_option("--catalogue", *catalogue, "Site data file (default: projenc.ini beside the program)");
    sites->callback([catalogue, &exitCode] {
        exitCode = ListSites(catalogue->empty() ? ProgramFolder() + "projenc.ini" : *catalogue);
    });
}

} // namespace tarvelin::cli
