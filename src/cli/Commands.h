#pragma once

#include <string>

namespace CLI {
class App;
}

namespace tarvelin::cli {

// Each command adds its subcommand to `app`; when the subcommand is chosen its callback stores the process's
// exit status in `exitCode`.
void AddCodingCommands(CLI::App& app, int& exitCode); // encode, decode
void AddSitesCommand(CLI::App& app, int& exitCode);
void AddCategoriesCommand(CLI::App& app, int& exitCode);
void AddSubmitCommand(CLI::App& app, int& exitCode);
void AddCheckCommand(CLI::App& app, int& exitCode);
void AddLearnCommand(CLI::App& app, int& exitCode);
void AddLintCommand(CLI::App& app, int& exitCode);
void AddHistoryCommand(CLI::App& app, int& exitCode);
void AddPadCheckCommand(CLI::App& app, int& exitCode);
void AddVerdictCommand(CLI::App& app, int& exitCode);
void AddByHandCommands(CLI::App& app, int& exitCode); // by-hand, mark

// The folder of the running program, ending with "/".
[[nodiscard]] std::string ProgramFolder();

// The catalogue found where it is looked for when no --catalogue is given (DefaultCatalogue); "" when there is none,
// after the message on standard error that names every place looked in and --catalogue.
[[nodiscard]] std::string FoundCatalogue();

} // namespace tarvelin::cli
