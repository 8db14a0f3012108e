#include "Commands.h"

#include "JsonText.h"
#include "SubmitViews.h"
#include "catalogue/CatalogueLocation.h"
#include "verdict/ShippedVerdictRules.h"
#include "verdict/VerdictReader.h"
#include "verdict/VerdictRules.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin::cli {

namespace {

constexpr const char* kRulesName = "verdict-rules.txt";

struct VerdictOptions {
    std::vector<std::string> files;
    std::string rules;
    bool json = false;
};

// "accepted", "needs a person (captcha)"
std::string VerdictPhrase(const AnswerVerdict& verdict) {
    std::string text(VerdictName(verdict.verdict));
    if (verdict.kind != NeedKind::None)
        text += " (" + std::string(NeedKindName(verdict.kind)) + ")";
    return text;
}

// FILE: accepted ("Thank you! ...")          FILE: unknown          FILE: cannot open: No such file or directory
std::string TextLine(const std::string& file, const JudgedAnswerFile& judged) {
    std::string line = Printable(file) + ": ";
    if (!judged.error.empty())
        return line + judged.error + "\n";
    line += VerdictPhrase(judged.verdict);
    if (!judged.verdict.evidence.empty())
        line += " (\"" + Printable(judged.verdict.evidence) + "\")";
    return line + "\n";
}

std::string JsonLine(const std::string& file, const JudgedAnswerFile& judged) {
    std::string line = "{\"file\":" + JsonString(file) +
                       ",\"verdict\":" + JsonString(VerdictName(judged.verdict.verdict)) +
                       ",\"kind\":" + JsonString(NeedKindName(judged.verdict.kind)) +
                       ",\"evidence\":" + JsonString(judged.verdict.evidence);
    if (!judged.error.empty())
        line += ",\"error\":" + JsonString(judged.error);
    return line + "}\n";
}

int Judge(const VerdictOptions& options) {
    // The shipped rules are found like the catalogue; the author's own file (or the one named) goes on top.
    const std::string shipped = DefaultDataFile(ProgramFolder(), kRulesName);
    const bool named = !options.rules.empty();
    std::string user = options.rules;
    if (!named) {
        if (const std::string folder = DefaultUserConfigFolder(); !folder.empty())
            user = folder + kRulesName;
    }
    const LoadedVerdictRules loaded = LoadVerdictRules(shipped, user, named, &ShippedVerdictRules());
    if (loaded.error) {
        std::fprintf(stderr, "tarvelin-cli: verdict: %s\n", Printable(loaded.error->Text()).c_str());
        return 1;
    }
    for (const std::string& file : options.files) {
        const JudgedAnswerFile judged = JudgeAnswerFile(file, loaded.rules);
        const std::string line = options.json ? JsonLine(file, judged) : TextLine(file, judged);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

void AddVerdictCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<VerdictOptions>();
    auto* command = app.add_subcommand(
        "verdict", "Judge saved answers of sites: accepted, already listed, refused, needs a person or unknown, with "
                   "the sentence that decided it; one line a file. Exit status: 0 (a file that cannot be read says so "
                   "on its line), 1 when the rules cannot be read, 2 on bad usage.");
    command->add_option("FILE", options->files, "Saved answers (rs_*.html)")->required();
    command->add_flag("--json", options->json,
                      "One JSON object a line: \"file\", \"verdict\", \"kind\", \"evidence\" (and \"error\")");
    command->add_option("--verdict-rules", options->rules,
                        "Rules file read on top of the shipped rules, in place of "
                        "$XDG_CONFIG_HOME/tarvelin/verdict-rules.txt (default ~/.config/tarvelin/verdict-rules.txt)");
    command->callback([options, &exitCode] { exitCode = Judge(*options); });
}

} // namespace tarvelin::cli
