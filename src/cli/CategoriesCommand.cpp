#include "Commands.h"

#include <CLI/CLI.hpp>

namespace tarvelin::cli {

void AddCategoriesCommand(CLI::App& app, int& exitCode) {
    (void)app;
    (void)exitCode;
}

} // namespace tarvelin::cli
