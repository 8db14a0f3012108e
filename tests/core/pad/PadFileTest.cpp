/*
 * Checks how the bytes of a PAD file become a PadFile with a list of problems, how those problems
 * read as text, and which typed addresses count as usable. Most cases take one sound fixture,
 * pad4.xml, change a small piece of its text with Edited, and pass the result to ReadPadFile with
 * the address it was submitted from. The expected line numbers are those of the fixture, so adding
 * or removing a line in pad4.xml shifts many expectations at once. PadProblemLines and
 * PadSummaryLine then turn the same PadFile into the wording shown to a user.
 */
#include "pad/PadCategory.h"
#include "pad/PadFile.h"
#include "pad/PadReport.h"
#include "pad/PadUrl.h"

#include "catalogue/CategorySets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tarvelin {
namespace {

// Where the fixtures say they are published.
constexpr const char* kPadUrl = "https://www.example.com/ledger/pad.xml";

// TARVELIN_FIXTURES_DIR is a macro the build must define as the fixtures folder, without the slash
// that is added here.
std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(TARVELIN_FIXTURES_DIR) + "/pad/" + name);
}

// pad4.xml with each `from` replaced by its `to` in turn (each must be there once).
std::string Edited(std::initializer_list<std::pair<std::string, std::string>> edits) {
    // Edits work on the result of the ones before them, so a later `from` has to match the text as
    // already changed. No edit here adds a line, and those that cut one out leave the numbers
    // above it alone.
    std::string bytes = Fixture("pad4.xml");
    for (const auto& [from, to] : edits) {
        // A text found twice would let the edit hit the wrong element and move the expected line.
        // If it is not found at all, at + 1 wraps from npos to 0 and the second search also gives
        // npos, so one failure is reported and not two. EXPECT is used because ASSERT cannot
        // return from a function that gives back a string. The text itself goes into the message,
        // since the case table is built before any SCOPED_TRACE exists.
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << from;
        if (at != std::string::npos)
            bytes.replace(at, from.size(), to);
    }
    return bytes;
}

std::string Edited(const std::string& from, const std::string& to) {
    return Edited({{from, to}});
}

// Looks the position up by text, so the tests hold no fixed index that reordering the set would
// break. The -1 for an unknown text is also what the tests expect of PadCategorySet1Position.
int Set1Position(const std::string& text) {
    const auto set = CategorySet(1);
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set[i].text == text)
            return static_cast<int>(i);
    }
    return -1;
}

struct Expected {
    PadSeverity severity;
    // Element names below the root joined by slashes, or empty when the problem concerns the file
    // as a whole.
    std::string path;
    // Counted from 1; 0 stands for a problem that has no line, as with an empty file.
    int line;
    // Needs only to occur somewhere in the problem's text, so the wording around it may change.
    std::string textPart;
};

// Each case allows one problem at most, so a fault must not drag others along: an empty program
// type is reported as empty and not also as a type outside the usual ones.
TEST(PadFileTest, EachFaultGivesItsErrorOrWarningWithItsLine) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<Expected> problem; // the one problem, or none
        // Further checks on the PadFile that was read; an empty function, written {}, is skipped.
        std::function<void(const PadFile&)> also;
        // The default equals the Application_XML_File_URL inside pad4.xml, which keeps the warning
        // about a different address out of the cases that test something else. A case about the
        // address gives its own as the last member.
        std::string padUrl = kPadUrl;
    };
    const Case cases[] = {
        {"PAD 4.0, complete", Fixture("pad4.xml"), std::nullopt,
         [](const PadFile& pad) {
             EXPECT_EQ(pad.companyName, "Lindqvist Software");
             EXPECT_EQ(pad.programName, "Ledger Lite");
             EXPECT_EQ(pad.programVersion, "2.2");
             EXPECT_EQ(pad.padVersion, "4.0");
             EXPECT_EQ(pad.categoryClass, "Business::Accounting & Finance");
             EXPECT_EQ(PadCategorySet1Position(pad), Set1Position("Business::Accounting & Finance"));
             // Holds when the company, name and version are there; the case without a program name
             // expects the opposite.
             EXPECT_TRUE(pad.Identified());
         }},
        {"PAD 3.x with CR LF, a 52-character Char_Desc_45", Fixture("pad3-crlf.xml"),
         Expected{PadSeverity::Warning, "Program_Descriptions/English/Char_Desc_45", 40,
                  "longer than 45 characters (52)"},
         [](const PadFile& pad) { EXPECT_EQ(pad.programName, "Ledger Lite"); }},
        {"PAD 2.x",
         Fixture("pad2.xml"),
         Expected{PadSeverity::Warning, "MASTER_PAD_VERSION_INFO/MASTER_PAD_VERSION", 4, "older than 3"},
         {}},
        {"a byte order mark, no program name", Fixture("bom-no-name.xml"),
         Expected{PadSeverity::Error, "Program_Info/Program_Name", 19, "missing"},
         [](const PadFile& pad) { EXPECT_FALSE(pad.Identified()); }},
        {"windows-1252 declared", Fixture("windows-1252.xml"), std::nullopt,
         [](const PadFile& pad) { EXPECT_EQ(pad.companyName, "Lindqvist Caf\xC3\xA9 \xE2\x80\x99Software"); }},
        {"&#38; in the category", Fixture("entity-category.xml"), std::nullopt,
         [](const PadFile& pad) {
             // The numeric reference is decoded while the XML is parsed, so the category matches
             // like the one written with &amp;.
             EXPECT_EQ(PadCategorySet1Position(pad), Set1Position("Business::Accounting & Finance"));
         }},
        {"double-escaped &amp;amp; in the category", Edited("Accounting &amp; Finance", "Accounting &amp;amp; Finance"),
         std::nullopt,
         [](const PadFile& pad) {
             // One round of decoding still leaves "Accounting &amp; Finance", so the lookup has to
             // undo the second escape as well.
             EXPECT_EQ(PadCategorySet1Position(pad), Set1Position("Business::Accounting & Finance"));
         }},
        {"a category that set 1 does not hold", Edited("Accounting &amp; Finance", "Bookkeeping"), std::nullopt,
         [](const PadFile& pad) { EXPECT_EQ(PadCategorySet1Position(pad), -1); }},

        {"two XML faults: the first is named",
         Edited({{"<Program_Version>2.2</Program_Version>", "<Program_Version>2.2</Program_Versoin>"},
                 {"</Program_Descriptions>", "</Program_Description>"}}),
         Expected{PadSeverity::Error, "", 21, "not well-formed XML: Opening and ending tag mismatch: Program_Version"},
         [](const PadFile& pad) { EXPECT_FALSE(pad.readable); }},
        {"another root element",
         Edited({{"</XML_DIZ_INFO>", "</PAD_INFO>"}, {"<XML_DIZ_INFO>", "<PAD_INFO>"}}),
         Expected{PadSeverity::Error, "", 2, "the root element is PAD_INFO, not XML_DIZ_INFO"},
         {}},
        {"an empty file", "", Expected{PadSeverity::Error, "", 0, "the file is empty"}, {}},
        {"no company name",
         Edited("    <Company_Name>Lindqvist Software</Company_Name>\n", ""),
         Expected{PadSeverity::Error, "Company_Info/Company_Name", 8, "missing"},
         {}},
        {"an empty version",
         Edited("<Program_Version>2.2<", "<Program_Version> <"),
         Expected{PadSeverity::Error, "Program_Info/Program_Version", 21, "empty"},
         {}},
        {"an empty program type",
         Edited("<Program_Type>Shareware<", "<Program_Type><"),
         Expected{PadSeverity::Error, "Program_Info/Program_Type", 26, "empty"},
         {}},
        {"no English Char_Desc_45",
         Edited("      <Char_Desc_45>Simple bookkeeping for small firms</Char_Desc_45>\n", ""),
         Expected{PadSeverity::Error, "Program_Descriptions/English/Char_Desc_45", 38, "missing"},
         {}},
        {"no Application_Info_URL",
         Edited("      <Application_Info_URL>https://www.example.com/ledger/</Application_Info_URL>\n", ""),
         Expected{PadSeverity::Error, "Web_Info/Application_URLs/Application_Info_URL", 46, "missing"},
         {}},
        {"a download URL without a scheme",
         Edited("https://www.example.com/ledger/ledger-2.2.zip", "www.example.com/l.zip"),
         Expected{PadSeverity::Error, "Web_Info/Download_URLs/Primary_Download_URL", 53,
                  "not an http, https or ftp URL: \"www.example.com/l.zip\""},
         {}},
        {"an ftp download URL",
         Edited("https://www.example.com/ledger/ledger-2.2.zip", "ftp://ftp.example.com/l.zip"),
         std::nullopt,
         {}},
        {"a script in a URL field",
         Edited("<Company_WebSite_URL>https://www.example.com/<", "<Company_WebSite_URL>javascript:alert(1)<"),
         Expected{PadSeverity::Error, "Company_Info/Company_WebSite_URL", 13, "not an http, https or ftp URL"},
         {}},
        {"an external entity is never read",
         Edited({{"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><!DOCTYPE XML_DIZ_INFO [<!ENTITY e SYSTEM "
                  "\"file:///etc/hostname\">]>"},
                 {"<Program_Name>Ledger Lite<", "<Program_Name>&e;<"}}),
         Expected{PadSeverity::Error, "Program_Info/Program_Name", 20, "empty"},
         {}},

        {"a program type outside the usual ones",
         Edited(">Shareware<", ">Sharware<"),
         Expected{PadSeverity::Warning, "Program_Info/Program_Type", 26, "\"Sharware\" is not one of Shareware"},
         {}},
        {"a release status outside the usual ones",
         Edited(">Minor Update<", ">Final<"),
         Expected{PadSeverity::Warning, "Program_Info/Program_Release_Status", 27, "\"Final\" is not one of"},
         {}},
        {"a cost with a currency sign",
         Edited(">19.95<", ">$19.95<"),
         Expected{PadSeverity::Warning, "Program_Info/Program_Cost_Dollars", 25, "not an amount"},
         {}},
        {"month 13",
         Edited("<Program_Release_Month>12<", "<Program_Release_Month>13<"),
         Expected{PadSeverity::Warning, "Program_Info/Program_Release_Month", 22, "not a month"},
         {}},
        {"a two-digit year",
         Edited(">2026<", ">26<"),
         Expected{PadSeverity::Warning, "Program_Info/Program_Release_Year", 24, "not a year"},
         {}},
        {"a file size in megabytes",
         Edited(">2457600<", ">2.4 MB<"),
         Expected{PadSeverity::Warning, "Program_Info/File_Info/File_Size_Bytes", 32, "not a number of bytes"},
         {}},
        {"a category without its group",
         Edited("Business::Accounting &amp; Finance", "Accounting"),
         Expected{PadSeverity::Warning, "Program_Info/Program_Category_Class", 30, "Group::Category"},
         {}},
        {"a 94-character Char_Desc_80",
         Edited("and VAT returns</Char_Desc_80>", "and VAT returns, every quarter of the year</Char_Desc_80>"),
         Expected{PadSeverity::Warning, "Program_Descriptions/English/Char_Desc_80", 41,
                  "longer than 80 characters (94)"},
         {}},
        {"no Application_XML_File_URL",
         Edited("      <Application_XML_File_URL>https://www.example.com/ledger/pad.xml</Application_XML_File_URL>\n",
                ""),
         Expected{PadSeverity::Warning, "Web_Info/Application_URLs/Application_XML_File_URL", 46, "missing"},
         {}},
        {"submitted from another address",
         Fixture("pad4.xml"),
         Expected{PadSeverity::Warning, "Web_Info/Application_URLs/Application_XML_File_URL", 50,
                  "not the address submitted, \"http://mirror.example.net/pad.xml\""},
         {},
         "http://mirror.example.net/pad.xml"},
        {"the same address in other letter case",
         Fixture("pad4.xml"),
         std::nullopt,
         {},
         "HTTPS://WWW.Example.com/ledger/pad.xml"},
        {"the same address with a space, written encoded in the file",
         Edited("https://www.example.com/ledger/pad.xml<", "https://www.example.com/ledger/my%20pad.xml<"),
         std::nullopt,
         {},
         "https://www.example.com/ledger/my pad.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PadFile pad = ReadPadFile(c.bytes, c.padUrl);
        // Collected first so that a failing check can show the whole list of problems, not just
        // the one it compared.
        std::string all;
        for (const std::string& line : PadProblemLines(pad))
            all += line + "\n";
        if (!c.problem) {
            EXPECT_TRUE(pad.problems.empty()) << all;
        } else {
            // Must be ASSERT, as problems[0] is read next and does not exist in an empty list. A
            // failure here ends the test, and the cases after it are not run.
            ASSERT_EQ(pad.problems.size(), 1u) << all;
            const PadProblem& got = pad.problems[0];
            EXPECT_EQ(got.severity, c.problem->severity) << all;
            EXPECT_EQ(got.path, c.problem->path) << all;
            EXPECT_EQ(got.line, c.problem->line) << all;
            EXPECT_NE(got.text.find(c.problem->textPart), std::string::npos) << all;
        }
        if (c.also)
            c.also(pad);
    }
}

TEST(PadFileTest, ErrorsComeBeforeWarningsInOneFormForEveryFrontEnd) {
    const PadFile pad =
        ReadPadFile(Edited({{"<Program_Name>Ledger Lite<", "<Program_Name><"}, {">Shareware<", ">Sharware<"}}),
                    "http://mirror.example.net/pad.xml");
    const std::vector<std::string> lines = PadProblemLines(pad);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "error: Program_Info/Program_Name (line 20): empty");
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // line and leaves the rest of the wording free.
    EXPECT_EQ(lines[1].rfind("warning: Program_Info/Program_Type (line 26): ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("warning: Web_Info/Application_URLs/Application_XML_File_URL (line 50): ", 0), 0u)
        << lines[2];
    // The summary puts a placeholder where the name is empty, uses the singular for one and the
    // plural for two, and writes "no" instead of 0.
    EXPECT_EQ(PadSummaryLine(pad), "(no program name) 2.2 (PAD 4.0): 1 error, 2 warnings");
    EXPECT_EQ(PadSummaryLine(ReadPadFile(Fixture("pad4.xml"), kPadUrl)), "Ledger Lite 2.2 (PAD 4.0): no errors, "
                                                                         "no warnings");
    EXPECT_EQ(PadProblemLine({PadSeverity::Error, "", 3, "not well-formed XML: x"}),
              "error: line 3: not well-formed XML: x");
    EXPECT_EQ(PadProblemLine({PadSeverity::Error, "", 0, "HTTP 404"}), "error: HTTP 404");
}

TEST(PadUrlTest, OnlyAFullHttpOrHttpsAddressIsFetched) {
    struct Case {
        const char* typed;
        bool usable;
    };
    const Case cases[] = {
        {"http://h/pad.xml", true}, {"  https://h/pad.xml \r\n", true},
        {"HTTP://h/p", true},       {"", false},
        {"http://", false},         {" https:// ", false},
        {"h/pad.xml", false},       {"www.h.com/pad.xml", false},
        {"ftp://h/pad.xml", false}, {"http:/h/pad.xml", false},
        {"http:///pad.xml", false}, {"file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // PadUrlProblem gets the trimmed text, which is why spaces and line ends around an address
        // do no harm. An empty result means usable, and all unusable ones share one message.
        EXPECT_EQ(PadUrlProblem(TrimmedPadUrl(c.typed)), c.usable ? "" : kPadUrlIncomplete);
    }
    // Trimming touches the two ends only; the space inside the address stays.
    EXPECT_EQ(TrimmedPadUrl("  http://h/p a.xml \n"), "http://h/p a.xml");
}

} // namespace
} // namespace tarvelin
