#include "Commands.h"

#include "PathOptions.h"
#include "SubmitViews.h"
#include "TerminalMessages.h"
#include "catalogue/CatalogueLocation.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteList.h"
#include "catalogue/SiteRecord.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace tarvelin::cli {

namespace {

// The same steps as the wizard takes before it fills its site list: version, then the site list from the top, with
// the same messages (skipped records, no usable site). Names and links are shown as `submit` shows them.
int ListSites(const std::string& catalogue) {
    TerminalMessages messages;
    SiteDataFile file(catalogue, messages, DataFileKey);
    const std::string version = file.ReadDataFileVersion();
    if (file.LastReadFailed() || !file.CheckDataFileVersion(version))
        return 1;
    // Each site goes straight into the listing as it is read: no table of rows, no copy of a name or a link. The
    // listing is written once at the end, so that the reader's messages still come before it.
    std::string listing;
    const std::size_t sites = ForEachSite(file, [&listing](const SiteRecord& record) {
        AppendPrintable(listing, record.name);
        listing += '\t';
        AppendPrintable(listing, record.url);
        listing += '\n';
    });
    if (sites == 0)
        return 1; // the site list has said why
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
}

} // namespace

void AddSitesCommand(CLI::App& app, int& exitCode) {
    auto catalogue = std::make_shared<std::string>();
    auto* sites = app.add_subcommand("sites", "List the enabled sites of the catalogue, one \"name<TAB>url\" a line");
    auto* catalogueOption = sites->add_option(
        "--catalogue", *catalogue,
        "Site data file (default: the first projenc.ini beside the program, in $XDG_DATA_HOME/tarvelin/, "
        "in ../share/tarvelin/ from the program or in each of $XDG_DATA_DIRS/tarvelin/)");
    sites->callback([catalogue, catalogueOption, &exitCode] {
        if (const std::string empty = EmptyPathProblem(*catalogueOption, *catalogue); !empty.empty()) {
            std::fprintf(stderr, "tarvelin-cli: sites: %s\n", empty.c_str());
            exitCode = 2;
            return;
        }
        const std::string path = catalogue->empty() ? FoundCatalogue() : *catalogue;
        exitCode = path.empty() ? 1 : ListSites(path);
    });
}

} // namespace tarvelin::cli
