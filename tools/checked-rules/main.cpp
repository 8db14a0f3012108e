// Checks the shipped verdict rules at build time, rule by rule, and writes them out as a C++ source that the programs
// link: the text as it was checked and the lines whose patterns are matched each on its own. A program that finds
// the same text beside it then need not compile every pattern again to check it before its first request.
//
//   tarvelin-checked-rules RULES OUTPUT.cpp
//
// A rule that does not pass the check stops the build with its file and line, as a run would stop on it.

#include "verdict/VerdictRules.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text as string literals, a line of the file each, every byte that is not plain printable ASCII (and the quote,
// the backslash and the question mark) written in octal, so that the literal holds the file byte for byte.
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        }
        if (c == '\n')
            out += "\"\n    \"";
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarvelin-checked-rules RULES OUTPUT.cpp\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tarvelin-checked-rules: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tarvelin::VerdictRules rules;
    std::vector<int> aloneLines;
    if (const auto error = rules.AddLayer(text, argv[1], nullptr, &aloneLines)) {
        std::fprintf(stderr, "tarvelin-checked-rules: %s\n", error->Text().c_str());
        return 1;
    }

    std::ostringstream source;
    source << "// Made by tarvelin-checked-rules from the shipped verdict rules, which it checked rule by rule.\n"
              "#include \"verdict/ShippedVerdictRules.h\"\n\n"
              "namespace tarvelin {\n\n"
              "const CheckedRulesText& ShippedVerdictRules() {\n"
              "    static const char text[] =\n    "
           << Literal(text) << ";\n    static const CheckedRulesText checked{{text, sizeof text - 1}, {";
    for (std::size_t i = 0; i < aloneLines.size(); ++i)
        source << (i == 0 ? "" : ", ") << aloneLines[i];
    source << "}};\n    return checked;\n}\n\n} // namespace tarvelin\n";
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "tarvelin-checked-rules: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
