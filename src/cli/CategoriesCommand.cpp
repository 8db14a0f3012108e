#include "Commands.h"

#include "catalogue/CategorySets.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace tarvelin::cli {

namespace {

// One set number as given on the command line: exactly "1" to "4".
//   "3" -> 3;  "0", "5", "03", "x", "" -> 0
int ParseSetNumber(const std::string& text) {
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + kCategorySetCount)
        return text[0] - '0';
    return 0;
}

// "position<TAB>text<TAB>value" per entry; with `prefix`, the set number and a tab come first so that the lines of
// all four sets stay apart when they are printed together. Set 4's indent is part of its texts and is kept.
void PrintSet(std::ostream& out, int setNumber, bool prefix) {
    const auto entries = CategorySet(setNumber);
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (prefix)
            out << setNumber << '\t';
        out << position << '\t' << entries[position].text << '\t' << entries[position].value << '\n';
    }
}

} // namespace

void AddCategoriesCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "categories", "List the built-in category sets: position, display text and the value sent to a site, "
                      "separated by tabs. Without SET all four sets, each line starting with its set number.");
    auto setText = std::make_shared<std::string>();
    auto* setOption = command->add_option("SET", *setText, "Category set to list (1 to 4)")->type_name("1..4");
    command->callback([setOption, setText, &exitCode] {
        if (setOption->count() == 0) {
            for (int set = 1; set <= kCategorySetCount; ++set)
                PrintSet(std::cout, set, true);
        } else {
            const int set = ParseSetNumber(*setText);
            if (set == 0) {
                std::cerr << "tarvelin-cli: categories: there is no category set \"" << *setText
                          << "\"; SET is 1, 2, 3 or 4\n";
                exitCode = 2;
                return;
            }
            PrintSet(std::cout, set, false);
        }
        std::cout.flush();
        exitCode = std::cout ? 0 : 1;
    });
}

} // namespace tarvelin::cli
