#include "Commands.h"

#include <CLI/CLI.hpp>

namespace tarvelin::cli {

void AddCodingCommands(CLI::App& app, int& exitCode) {
    (void)app;
    (void)exitCode;
}

} // namespace tarvelin::cli
