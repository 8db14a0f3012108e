#include "Commands.h"
#include "TarvelinBuild.h"
#include "TerminalMessages.h"

#include "catalogue/CatalogueLocation.h"
#include "catalogue/Scrambler.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace tarvelin::cli {

std::string ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    return self.parent_path().string() + "/";
}

std::string FoundCatalogue() {
    const std::string folder = ProgramFolder();
    const std::string path = DefaultCatalogue(folder);
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return path;
    TerminalMessages().ShowMessage(
        {"Error", CatalogueNotFoundText(DefaultCatalogueCandidates(folder)), MessageIcon::None});
    return {};
}

} // namespace tarvelin::cli

int main(int argc, char** argv) {
    CLI::App app{"Tarvelin submits a PAD file's URL to software download sites."};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tarvelin-cli ") + tarvelin::kVersion, "Print the version and exit");
    int exitCode = 0;
    tarvelin::cli::AddCodingCommands(app, exitCode);
    tarvelin::cli::AddSitesCommand(app, exitCode);
    tarvelin::cli::AddCategoriesCommand(app, exitCode);
    tarvelin::cli::AddSubmitCommand(app, exitCode);
    tarvelin::cli::AddCheckCommand(app, exitCode);
    tarvelin::cli::AddLearnCommand(app, exitCode);
    tarvelin::cli::AddLintCommand(app, exitCode);
    tarvelin::cli::AddHistoryCommand(app, exitCode);
    tarvelin::cli::AddPadCheckCommand(app, exitCode);
    tarvelin::cli::AddVerdictCommand(app, exitCode);
    tarvelin::cli::AddByHandCommands(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Bad usage is exit status 2 with one line naming what was wrong; --help is a success.
        if (error.get_exit_code() == 0)
            return app.exit(error);
        std::cerr << "tarvelin-cli: " << error.what() << "\n";
        return 2;
    }
    return exitCode;
}
