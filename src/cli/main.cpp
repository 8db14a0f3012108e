#include "Commands.h"
#include "SubmitViews.h"
#include "TarvelinBuild.h"
#include "TerminalMessages.h"

#include "catalogue/CatalogueLocation.h"
#include "catalogue/Scrambler.h"

#include <CLI/CLI.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvelin::cli {

std::string ProgramFolder() {
    // readlink alone: std::filesystem::read_symlink asks lstat first.
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size())
        return "./";
    self.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(self).parent_path().string() + "/";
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

namespace {

// The number of one-byte edits (insert, remove, replace) between two words.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A first word that is no command is named, with the closest command when one is close enough to be a slip:
//   "sumbit" -> "unknown command \"sumbit\" (did you mean \"submit\"?)";  "frobnicate" -> "unknown command ..."
// "" when the word is a command or an option (CLI11 then has its say).
std::string UnknownCommand(CLI::App& app, std::string_view word) {
    if (word.empty() || word.front() == '-')
        return {};
    std::string closest;
    std::size_t best = 3; // more than two edits away is no slip
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        const std::string& name = command->get_name();
        if (name == word)
            return {};
        if (const std::size_t distance = EditDistance(word, name); distance < best) {
            best = distance;
            closest = name;
        }
    }
    std::string line = "unknown command \"" + Printable(std::string(word)) + "\"";
    if (!closest.empty())
        line += " (did you mean \"" + closest + "\"?)";
    return line + "; `tarvelin-cli --help` lists the commands";
}

} // namespace

} // namespace tarvelin::cli

int main(int argc, char** argv) {
    // The heap grows in steps of 512 KiB rather than 128, and the catalogue reader's block (256 KiB) comes from it
    // rather than from a mapping of its own each time a catalogue is read: ten brk, mmap and munmap calls fewer before
    // the first request, each a stop under a tracer. Larger steps, or a heap that kept more of what it freed, saved
    // a few more and cost 1 to 2 MiB of peak memory listing 32,767 sites.
    mallopt(M_TOP_PAD, 512 << 10);
    mallopt(M_MMAP_THRESHOLD, 512 << 10);
    CLI::App app{"Tarvelin submits a PAD file's URL to software download sites."};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tarvelin-cli ") + tarvelin::kVersion, "Print the version and exit");
    // A write past the file size limit (ulimit -f) is then a failed write that the run reports, not a signal that
    // ends the program with its report open and its run unrecorded.
    std::signal(SIGXFSZ, SIG_IGN);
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
    if (argc > 1) {
        if (const std::string unknown = tarvelin::cli::UnknownCommand(app, argv[1]); !unknown.empty()) {
            std::cerr << "tarvelin-cli: " << unknown << "\n";
            return 2;
        }
    }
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
