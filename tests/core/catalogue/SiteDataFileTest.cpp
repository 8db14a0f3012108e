/*
 * Checks a reader of a line-based site catalogue whose lines are stored scrambled, using
 * GoogleTest. Most tests hold a table of cases: a case's plain lines or raw bytes become a file in
 * a temporary directory, the reader is driven through open, repeated reads and close, and the
 * delivered records, the noted line numbers of skipped records and the shown messages are compared
 * with the table. The shared pass treats a record with an empty name as the end of the file. Other
 * tests drive the reader directly to check reopening, the version line, files that cannot be
 * opened and leaked file handles.
 */
#include "catalogue/SiteDataFile.h"

#include "catalogue/Scrambler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using Lines = std::vector<std::string>;

// Expected for a file that is absent and also for one that has fewer than the two header lines, so
// the reader makes no difference between the two.
const Message kFileMissing{"Error", "Ini File Missing.  Please reinstall the software", MessageIcon::None};
const Message kNotSupported{"", "This Data File is not supported.\r\n\r\nPlease visit the website.", MessageIcon::None};

// Compares title, text and icon in order. The size check is an ASSERT because the loop indexes
// both vectors with the same i; it leaves this helper only, and the calling test goes on after it.
void ExpectMessages(const std::vector<Message>& actual, const std::vector<Message>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].title, expected[i].title);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].icon, expected[i].icon);
    }
}

Lines WithHeader(const Lines& body) {
    Lines lines{"Tarvelin site catalogue", "1.2"};
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

std::string Scrambled(const Lines& plainLines) {
    return test::ScrambledLines(plainLines, DataFileKey);
}

// Everything a caller gets from one pass over the file, the way the site list reads it; `skipped` gets the lines of
// the records the reader passed over.
std::vector<SiteRecord> ReadSites(const std::filesystem::path& path, test::RecordingMessageSink& messages,
                                  std::vector<std::size_t>* skipped = nullptr) {
    SiteDataFile file(path.string(), messages, DataFileKey);
    std::vector<SiteRecord> sites;
    if (!file.OpenDataFile(true))
        return sites;
    // A bound far above any case: a reader that never reports the end must fail the test, not hang it.
    for (file.ReadNextSite(); !file.Record().name.empty() && sites.size() < 1000; file.ReadNextSite())
        sites.push_back(file.Record());
    // The skipped lines are fetched after closing, so the reader has to keep them past
    // CloseDataFile; they are complete only once the loop above has reached the end.
    file.CloseDataFile();
    EXPECT_FALSE(file.IsOpen());
    if (skipped != nullptr)
        *skipped = file.SkippedRecordLines();
    return sites;
}

std::vector<std::string> Names(const std::vector<SiteRecord>& sites) {
    std::vector<std::string> names;
    for (const auto& site : sites)
        names.push_back(site.name);
    return names;
}

// GoogleTest builds a new fixture for each test, so the directory and the sink start empty per
// test but are shared by the cases inside one. Messages therefore add up from case to case, and a
// check that the sink is empty covers the earlier cases of that test too.
class SiteDataFileTest : public testing::Test {
protected:
    // Takes plain body lines and adds the header itself, while ReadBytes writes its argument as it
    // stands, so callers of ReadBytes must supply the header and the scrambling. Both use the same
    // file name, so one catalogue exists at a time.
    std::vector<SiteRecord> Read(const Lines& body) {
        test::WriteScrambledFile(m_dir.Path() / "projenc.ini", WithHeader(body), DataFileKey);
        return ReadSites(m_dir.Path() / "projenc.ini", m_messages, &m_skipped);
    }
    std::vector<SiteRecord> ReadBytes(const std::string& bytes) {
        return ReadSites(m_dir.Write("projenc.ini", bytes), m_messages, &m_skipped);
    }

    test::TempDir m_dir;
    test::RecordingMessageSink m_messages;
    std::vector<std::size_t> m_skipped; // of the last Read
};

TEST_F(SiteDataFileTest, DeliversEnabledRecordsInFileOrder) {
    struct Case {
        const char* what;
        Lines body;
        std::vector<std::string> names;
    };
    // Two rules explain the less obvious rows. The last line of the file is not read as a key
    // line: "enabled", "name=A" gives nothing, while "name=B", "url=u" still gives B because the
    // url line is the one lost. A cattype above 4 disables at a key line, known or not, and a
    // marker counts until the next key line: "cattype=5", "enabled", "what=ever" ends disabled,
    // but "name=A", "cattype=5", "enabled" ends enabled because no key line follows.
    const Case cases[] = {
        {"only an empty line after the header", {""}, {}},
        {"no line after the header", {}, {}},
        {"two records", {"enabled", "name=A", "", "enabled", "name=B", ""}, {"A", "B"}},
        {"disabled records are skipped",
         {"enabled", "name=A", "", "disabled", "name=B", "", "enabled", "name=C", ""},
         {"A", "C"}},
        {"a record without marker is never delivered", {"name=A", "url=u", "", "enabled", "name=B", ""}, {"B"}},
        {"the later marker wins", {"enabled", "disabled", "name=A", "", "disabled", "enabled", "name=B", ""}, {"B"}},
        {"markers in any case, with anything after them",
         {"ENABLED", "name=A", "", "Enabled=no", "name=B", "", "enabledness", "name=C", "", "enable", "name=D", ""},
         {"A", "B", "C"}},
        {"DISABLED in capitals", {"enabled", "DISABLED=yes", "name=A", ""}, {}},
        {"three empty lines count as one", {"enabled", "name=A", "", "", "", "enabled", "name=B", ""}, {"A", "B"}},
        {"empty lines before the first record", {"", "", "enabled", "name=A", ""}, {"A"}},
        {"a capital key sets no name: the nameless record is skipped and reading goes on",
         {"enabled", "Name=A", "", "enabled", "name=B", ""},
         {"B"}},
        {"a key line that is the last line of the file is not read", {"enabled", "name=A"}, {}},
        {"last record without an empty line after it",
         {"enabled", "name=A", "", "enabled", "name=B", "url=u"},
         {"A", "B"}},
        {"a disabled last record without an empty line after it is still not delivered",
         {"enabled", "name=A", "", "disabled", "name=B", "url=u"},
         {"A"}},
        {"a last record without marker and without an empty line after it", {"name=B", "url=u"}, {}},
        {"cattype above 4 disables the record", {"enabled", "name=A", "cattype=5", "", "enabled", "name=B", ""}, {"B"}},
        {"cattype above 4 then any key line disables", {"enabled", "cattype=5", "name=A", ""}, {}},
        {"cattype above 4 then an unknown key disables", {"cattype=5", "enabled", "what=ever", "name=A", ""}, {}},
        {"a last enabled marker re-enables a cattype above 4", {"name=A", "cattype=5", "enabled", ""}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Names(Read(c.body)), c.names);
        EXPECT_TRUE(m_messages.messages.empty());
    }
}

// A body line "!text" stands for the line "text" scrambled with one digit damaged, which no longer unscrambles.
std::string ScrambledWithDamage(const Lines& plainLines) {
    std::string bytes;
    for (const auto& line : plainLines) {
        if (!line.empty() && line[0] == '!') {
            std::string damaged = ScrambleLine(line.substr(1), DataFileKey).value();
            // Dividing by 4 before multiplying by 2 gives an even index near the middle: a line of
            // 12 digits gives 12 / 4 * 2 = 6, one of 14 digits gives 3 * 2 = 6 as well. The text
            // after "!" must not be empty, or there would be no digit to replace.
            damaged[damaged.size() / 4 * 2] = 'G'; // the first digit of a pair: no pair starting with G is a byte
            bytes += damaged + "\r\n";
        } else {
            bytes += ScrambleLine(line, DataFileKey).value() + "\r\n";
        }
    }
    return bytes;
}

// A record that is enabled but has no usable name is passed over and noted by one line number, and
// the records after it are still delivered. A disabled record is not noted, even when its name
// line is damaged.
TEST_F(SiteDataFileTest, RecordsWithoutANameAreSkippedAndReadingGoesOn) {
    // The body starts at line 3, after the two header lines.
    struct Case {
        const char* what;
        Lines body;
        std::vector<std::string> sites; // "name url"
        std::vector<std::size_t> skipped;
    };
    const Case cases[] = {
        {"a damaged name line in the middle of the catalogue",
         {"enabled", "name=A", "url=a", "", "enabled", "!name=B", "url=b", "", "enabled", "name=C", ""},
         {"A a", "C "},
         {8}},
        {"an enabled record without a name line", {"enabled", "url=a", "", "enabled", "name=B", ""}, {"B "}, {3}},
        {"an empty name", {"enabled", "url=a", "name=", "", "enabled", "name=B", ""}, {"B "}, {3}},
        {"a damaged line that is not the name loses only that line",
         {"enabled", "name=A", "!url=a", "", "enabled", "name=B", "url=b", ""},
         {"A ", "B b"},
         {}},
        {"a damaged name in a disabled record is nothing to report",
         {"disabled", "!name=A", "", "enabled", "name=B", ""},
         {"B "},
         {}},
        {"a damaged name in the last record, with no empty line after it",
         {"enabled", "name=A", "", "enabled", "!name=B", "url=b"},
         {"A "},
         {7}},
        {"the name as the last line of the file is never read", {"enabled", "name=A"}, {}, {3}},
        {"every skipped record is noted, in file order",
         {"enabled", "!name=A", "", "enabled", "", "enabled", "name=C", "", "ENABLED", "url=d", "!name=D", ""},
         {"C "},
         {4, 6, 13}},
        {"a damaged line alone between two records belongs to neither",
         {"enabled", "name=A", "", "!name=X", "", "enabled", "url=b", ""},
         {"A "},
         {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sites = ReadBytes(ScrambledWithDamage(WithHeader(c.body)));
        std::vector<std::string> read;
        // The space is added even when the url is empty, so an expected "C " also checks that no
        // url was picked up from a neighbouring record.
        for (const auto& site : sites)
            read.push_back(site.name + " " + site.url);
        EXPECT_EQ(read, c.sites);
        EXPECT_EQ(m_skipped, c.skipped);
        EXPECT_TRUE(m_messages.messages.empty()) << "the reader notes, the site list tells";
    }
}

// Uses one reader object for two full passes. Opening must clear the list and closing must keep
// it: without the clearing, the second round would start with the 4 left over from the first.
TEST_F(SiteDataFileTest, EachOpeningStartsTheSkippedRecordsAfresh) {
    const auto path = m_dir.Write("projenc.ini",
                                  ScrambledWithDamage(WithHeader({"enabled", "!name=A", "", "enabled", "name=B", ""})));
    SiteDataFile file(path.string(), m_messages, DataFileKey);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(file.OpenDataFile(true));
        EXPECT_TRUE(file.SkippedRecordLines().empty());
        // A single call passes over the damaged first record and stops at B; the next call finds
        // the end and must clear the name, since an empty name is how a caller learns that nothing
        // is left.
        file.ReadNextSite();
        EXPECT_EQ(file.Record().name, "B");
        file.ReadNextSite();
        EXPECT_EQ(file.Record().name, "");
        file.CloseDataFile();
        EXPECT_EQ(file.SkippedRecordLines(), std::vector<std::size_t>{4});
    }
}

TEST_F(SiteDataFileTest, KeyLinesSetTheirFields) {
    struct Case {
        const char* what;
        Lines record;
        // A pointer to a data member lets one loop check whichever text field a case names. It
        // fits std::string fields only, so cattype, a 16-bit number, has its own test.
        std::string SiteRecord::*field;
        std::string value;
    };
    // A line is split at its first "=", so "padurl=pad=url&x=1" keeps "pad=url&x=1" as its value.
    // The lengths 12 and 5 in the "reason" case are given because a string built from a plain
    // literal would stop at the NUL byte: seven characters of "reason=" plus the five of the
    // value. The last case shows a record field that has no key of its own and stays empty.
    const Case cases[] = {
        {"spaces around = are dropped", {"url = http://a/"}, &SiteRecord::url, "http://a/"},
        {"trailing spaces of the value stay", {"url=  http://a/  "}, &SiteRecord::url, "http://a/  "},
        {"leading spaces of a key make it match nothing", {"  url=http://a/"}, &SiteRecord::url, ""},
        {"tabs are not spaces", {"url\t=http://a/"}, &SiteRecord::url, ""},
        {"a value holding = is kept whole", {"padurl=pad=url&x=1"}, &SiteRecord::padurl, "pad=url&x=1"},
        {"the later of two lines wins", {"submitname=a", "submitname=b"}, &SiteRecord::submitname, "b"},
        {"an empty value", {"cat=x", "cat="}, &SiteRecord::cat, ""},
        {"method defaults to get", {}, &SiteRecord::method, "get"},
        {"method as written", {"method=POST"}, &SiteRecord::method, "POST"},
        {"keys are case-sensitive", {"URL=http://a/"}, &SiteRecord::url, ""},
        {"unknown keys change nothing", {"url=u", "urls=v", "=w"}, &SiteRecord::url, "u"},
        {"a line with neither marker nor = is skipped", {"url=u", "just some words", "   "}, &SiteRecord::url, "u"},
        {"bytes of every kind in a value",
         {std::string("reason=a\0b\xFF\n", 12)},
         &SiteRecord::reason,
         std::string("a\0b\xFF\n", 5)},
        {"submitpage", {"submitpage=http://s/submit.php?x=1"}, &SiteRecord::submitpage, "http://s/submit.php?x=1"},
        {"action", {"action=/post.php"}, &SiteRecord::action, "/post.php"},
        {"regnowid", {"regnowid=rn"}, &SiteRecord::regnowid, "rn"},
        {"shareitid", {"shareitid=si"}, &SiteRecord::shareitid, "si"},
        {"sellsharewareid", {"sellsharewareid=ss"}, &SiteRecord::sellsharewareid, "ss"},
        {"esellerateid", {"esellerateid=es"}, &SiteRecord::esellerateid, "es"},
        {"bmtmicroid", {"bmtmicroid=bm"}, &SiteRecord::bmtmicroid, "bm"},
        {"plimusid", {"plimusid=pl"}, &SiteRecord::plimusid, "pl"},
        {"submitvalue", {"submitvalue=Go"}, &SiteRecord::submitvalue, "Go"},
        {"listtype", {"listtype=lt"}, &SiteRecord::listtype, "lt"},
        {"listtypenew", {"listtypenew=new"}, &SiteRecord::listtypenew, "new"},
        {"listtypeupdate", {"listtypeupdate=upd"}, &SiteRecord::listtypeupdate, "upd"},
        {"submitquery is no key", {"submitquery=q"}, &SiteRecord::submitquery, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines body{"enabled", "name=Site"};
        body.insert(body.end(), c.record.begin(), c.record.end());
        // The closing empty line keeps the case's last key line from being the last line of the
        // file, where it would not be read.
        body.push_back("");
        const auto sites = Read(body);
        ASSERT_EQ(sites.size(), 1u);
        EXPECT_EQ(sites[0].*c.field, c.value);
    }
}

// The reader tries first the key it met at the same place in the record before; every record here follows one that
// sets "name", "url", "cattype" and "method" in that order, so each case's lines meet a guess that must be checked
// against the line and set aside where it does not fit.
TEST_F(SiteDataFileTest, KeysMetInTheRecordBeforeAreCheckedAgainstTheLine) {
    struct Case {
        const char* what;
        Lines lines; // after "enabled"
        std::string name;
        std::string url;
        std::string method;
        std::int16_t cattype;
    };
    const Case cases[] = {
        {"the same keys", {"name=A", "url=ua", "cattype=2", "method=get"}, "A", "ua", "get", 2},
        {"spaces around =", {"name = B", "url = ub", "cattype = 3", "method = put"}, "B", "ub", "put", 3},
        {"spaces before the value", {"name=  C", "url=  uc"}, "C", "uc", "get", 0},
        {"another key in the place", {"name=D", "urls=x", "cat=c", "reason=r"}, "D", "", "get", 0},
        {"keys in another order", {"method=post", "cattype=1", "url=ue", "name=E"}, "E", "ue", "post", 1},
        {"upper-case key", {"name=F", "URL=uf"}, "F", "", "get", 0},
        // "u" is shorter than the guessed "url=": only its own byte may count, not what lies after it
        {"a line shorter than the key", {"url=ug", "u", "name=G"}, "G", "ug", "get", 0},
        {"the key without =", {"name=H", "url", "cattype"}, "H", "", "get", 0},
        {"an empty value", {"name=I", "url="}, "I", "", "get", 0},
        {"a marker in the place", {"name=J", "enabled", "ENABLED=no"}, "J", "", "get", 0},
        {"a line without rule in the place", {"name=K", "url just words"}, "K", "", "get", 0},
    };
    // Sets the four keys in the order the reader will then guess. Its "up", 1 and "post" differ
    // from the empty url, the 0 and the "get" expected where a case leaves those out, so a value
    // carried over from this record would show.
    const Lines primer{"enabled", "name=P", "url=up", "cattype=1", "method=post", ""};
    Lines body;
    for (const auto& c : cases) {
        // The primer is repeated before each case within one file, because the guess comes from
        // the record just before. Read separately, or without the primer between them, the cases
        // would meet different guesses or none.
        body.insert(body.end(), primer.begin(), primer.end());
        body.push_back("enabled");
        body.insert(body.end(), c.lines.begin(), c.lines.end());
        body.push_back("");
    }
    const auto sites = Read(body);
    // Two sites per case: the primer at 2 * i and the case at 2 * i + 1. This must be an ASSERT,
    // as one record lost or added would shift the pairs and the loop could index past the end.
    ASSERT_EQ(sites.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sites[2 * i].url, "up");
        const SiteRecord& site = sites[2 * i + 1];
        EXPECT_EQ(site.name, c.name);
        EXPECT_EQ(site.url, c.url);
        EXPECT_EQ(site.method, c.method);
        EXPECT_EQ(site.cattype, c.cattype);
    }
    // A record that the guessed key would have enabled stays disabled, and one whose cattype is too high is passed
    // over, whatever the record before held in those places.
    EXPECT_EQ(Names(Read({"enabled", "name=A", "cattype=1", "", "disabled", "name=B", "cattype=1", "", "enabled",
                          "name=C", "cattype=5", "", "enabled", "name=D", "cattype=1", ""})),
              (std::vector<std::string>{"A", "D"}));
}

// B sets nothing but its name, so its other fields must hold their defaults. The disabled record
// between the two sets "reason", which checks that fields are also reset after a record that was
// never delivered.
TEST_F(SiteDataFileTest, FieldsDoNotCarryOverFromOneRecordToTheNext) {
    const auto sites = Read({"enabled", "name=A", "url=ua", "cattype=3", "method=post", "submitname=s", "", "disabled",
                             "name=X", "reason=r", "", "enabled", "name=B", ""});
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[1].url, "");
    EXPECT_EQ(sites[1].cattype, 0);
    EXPECT_EQ(sites[1].method, "get");
    EXPECT_EQ(sites[1].submitname, "");
    EXPECT_EQ(sites[1].reason, "");
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 4.5 gives 4 and is still
// delivered, while 4.51 gives 5 and is not. Numbers outside 16 bits are held at 32767 or -32768.
// There is only an upper limit for delivery, so negative values pass.
TEST_F(SiteDataFileTest, CatTypeIsReadAsARoundedNumber) {
    struct Case {
        std::string value;
        std::int16_t cattype;
        bool delivered;
    };
    const Case cases[] = {
        {"2", 2, true},
        {"2.5", 2, true},
        {"3.5", 4, true},
        {"4.5", 4, true},
        {"4.51", 5, false},
        {"-0.5", 0, true},
        {"-1.5", -2, true},
        {"abc", 0, true},
        {"", 0, true},
        {"3abc", 3, true},
        {" 1", 1, true},
        {"99999999999999999999", 32767, false},
        {"1" + std::string(400, '0'), 32767, false}, // beyond what a double holds
        {"-99999999999", -32768, true},
        {"32767.4", 32767, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cattype=" + c.value);
        // The cattype line comes after the marker, so that a value that is too high can disable
        // the record; before the marker, the marker could enable it again.
        const auto sites = Read({"name=A", "enabled", "cattype=" + c.value, "url=u", ""});
        ASSERT_EQ(sites.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(sites[0].cattype, c.cattype);
        }
        // Checks the conversion directly as well, since a record that is not delivered gives no
        // field to look at.
        EXPECT_EQ(CatTypeValue(c.value), c.cattype);
    }
}

// Leading spaces and tabs are passed over, then a sign, digits and one decimal point are taken; an
// exponent or a comma ends the number, so "1e3" and "1,5" both give 1. Text with no digits in that
// place gives 0 instead of an error.
TEST(LeadingNumberTest, TakesTheLeadingNumericPart) {
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"1.2", 1.2}, {"1.20", 1.2}, {"1.20abc", 1.2}, {"1.2.3", 1.2}, {" 3", 3}, {"\t3", 3}, {"-2.5", -2.5},
        {"+2", 2},    {".5", 0.5},   {"5.", 5},        {"abc", 0},     {"", 0},   {"-", 0},   {".", 0},
        {"1e3", 1},   {"1,5", 1},    {"1 2", 1},       {"007", 7},     {"x1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value);
    }
    // Exact comparison is needed here, because EXPECT_DOUBLE_EQ allows a few units in the last
    // place and would also take the largest finite double for infinity. The third value, 10 to the
    // power -401, is below the smallest double and becomes 0.
    EXPECT_EQ(LeadingNumber("1" + std::string(400, '0')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LeadingNumber("-1" + std::string(400, '0')), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
}

TEST_F(SiteDataFileTest, ChecksTheVersionLine) {
    struct Case {
        const char* version;
        bool supported;
    };
    // The line is compared as a number with 1.2 as the highest accepted value: "1.20" equals it,
    // "1.21" and "1.2000001" are above it. Text without a leading number counts as 0 and is
    // therefore accepted, and " 1.3" is refused because the space is passed over.
    const Case cases[] = {
        {"1.2", true},   {"1.20", true}, {"1.1", true}, {"", true},      {"0", true},          {"abc", true},
        {"1.21", false}, {"1.3", false}, {"2", false},  {" 1.3", false}, {"1.2000001", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("version \"") + c.version + "\"");
        test::WriteScrambledFile(m_dir.Path() / "projenc.ini", {"Header", c.version, ""}, DataFileKey);
        // A sink of its own per case, so the expected count of messages starts at zero each time.
        test::RecordingMessageSink messages;
        SiteDataFile file((m_dir.Path() / "projenc.ini").string(), messages, DataFileKey);
        // The text comes back as written, "1.20" and not "1.2", and the call opens and closes the
        // file by itself, which is why IsOpen must be false afterwards.
        const std::string version = file.ReadDataFileVersion();
        EXPECT_EQ(version, c.version);
        EXPECT_FALSE(file.LastReadFailed());
        EXPECT_FALSE(file.IsOpen());
        // Each check shows the message again: once per check, never remembered.
        EXPECT_EQ(file.CheckDataFileVersion(version), c.supported);
        EXPECT_EQ(file.CheckDataFileVersion(version), c.supported);
        ExpectMessages(messages.messages,
                       c.supported ? std::vector<Message>{} : std::vector<Message>{kNotSupported, kNotSupported});
    }
}

TEST_F(SiteDataFileTest, MissingOrShortFileShowsTheMessageAndLeavesNothingOpen) {
    struct Case {
        const char* what;
        std::string bytes; // no file at all when "-"
        bool opensWithHeader;
        bool versionReadable;
    };
    const Case cases[] = {
        {"missing file", "-", false, false},
        {"empty file", "", false, false},
        {"one line", Scrambled({"Header"}), false, false},
        {"one line without line end", ScrambleLine("Header", DataFileKey).value(), false, false},
        {"two lines", Scrambled({"Header", "1.2"}), true, true},
        {"two lines, the second without line end", Scrambled({"Header"}) + "6B756E", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = m_dir.Path() / "projenc.ini";
        // Clears away the previous case's file, so that a missing file really is missing. Removing
        // a path that does not exist is not an error, which the first case relies on.
        std::filesystem::remove(path);
        if (std::string(c.bytes) != "-")
            m_dir.Write("projenc.ini", c.bytes);
        test::RecordingMessageSink messages;
        SiteDataFile file(path.string(), messages, DataFileKey);

        file.ReadDataFileVersion();
        // The failure has its own flag because the returned text cannot tell it: an empty second
        // line is a valid version line, and it also reads as "".
        EXPECT_EQ(file.LastReadFailed(), !c.versionReadable);
        EXPECT_FALSE(file.IsOpen());
        ExpectMessages(messages.messages,
                       c.versionReadable ? std::vector<Message>{} : std::vector<Message>{kFileMissing});

        // Drops what the version read showed, so that the next check sees the messages of
        // OpenDataFile alone.
        messages.messages.clear();
        EXPECT_EQ(file.OpenDataFile(true), c.opensWithHeader);
        EXPECT_EQ(file.IsOpen(), c.opensWithHeader);
        ExpectMessages(messages.messages,
                       c.opensWithHeader ? std::vector<Message>{} : std::vector<Message>{kFileMissing});
        // Reading after a failed open finds no site instead of failing.
        file.ReadNextSite();
        EXPECT_EQ(file.Record().name, "");
        // Also runs where the open failed, so closing with nothing open has to be harmless.
        file.CloseDataFile();
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(SiteDataFileTest, OnlyARegularFileIsRead) {
    // A watchdog instead of a hang: an open that waited for a FIFO's writer, or a read of /dev/zero's endless line,
    // ends the test program with SIGALRM.
    const auto fifo = m_dir.Path() / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a directory and a character device, each of which exists under its path. They must
    // give a message naming the path, not the one for a missing file.
    for (const std::string& path : {fifo.string(), m_dir.Path().string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        test::RecordingMessageSink messages;
        SiteDataFile file(path, messages, DataFileKey);
        ::alarm(20);
        // The checks between the two alarm calls are EXPECTs, so a failing one does not leave the
        // loop before the alarm is cancelled; a pending alarm would end a later test.
        EXPECT_EQ(file.ReadDataFileVersion(), "");
        EXPECT_TRUE(file.LastReadFailed());
        EXPECT_FALSE(file.OpenDataFile(true));
        ::alarm(0);
        EXPECT_FALSE(file.IsOpen());
        const Message notRegular{"Error", path + " is not a regular file.", MessageIcon::Error};
        // Expected twice, once from the version read and once from the open.
        ExpectMessages(messages.messages, {notRegular, notRegular});
    }
}

TEST_F(SiteDataFileTest, OpenWithoutSkippingStartsAtTheFirstLine) {
    // Opened without skipping, the header lines are read as part of a record.
    const auto path =
        test::WriteScrambledFile(m_dir.Path() / "projenc.ini", {"enabled", "name=A", "", ""}, DataFileKey);
    SiteDataFile file(path.string(), m_messages, DataFileKey);
    // With true, "enabled" and "name=A" would be taken as the two header lines and no site would
    // be found.
    ASSERT_TRUE(file.OpenDataFile(false));
    file.ReadNextSite();
    EXPECT_EQ(file.Record().name, "A");
    file.CloseDataFile();
}

// Counts the entries Linux lists for this process's descriptors. The listing itself holds one open
// while it runs, which is harmless as long as counts are compared only with each other.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(SiteDataFileTest, NoHandleIsLeftOpen) {
    const auto good =
        test::WriteScrambledFile(m_dir.Path() / "good.ini", WithHeader({"enabled", "name=A", ""}), DataFileKey);
    const auto shortFile = m_dir.Write("short.ini", Scrambled({"Header"}));
    // Taken after both files are written and before a reader exists, so the later difference can
    // come only from the readers.
    const std::size_t before = OpenDescriptors();
    for (int round = 0; round < 20; ++round) {
        // This reader is never closed by a call: its handle must be released when the object goes
        // out of scope at the end of the round. Twenty rounds turn a leak of one handle per round
        // into a difference of twenty.
        SiteDataFile file(good.string(), m_messages, DataFileKey);
        file.ReadDataFileVersion();
        file.OpenDataFile(true);
        file.OpenDataFile(true); // opening again replaces the one handle
        file.ReadNextSite();
        SiteDataFile damaged(shortFile.string(), m_messages, DataFileKey);
        damaged.ReadDataFileVersion();
        damaged.OpenDataFile(true);
        EXPECT_FALSE(damaged.IsOpen());
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SiteDataFileTest, LinesWithoutARuleAreSkipped) {
    const std::string record = Scrambled({"enabled", "name=A"});
    struct Case {
        const char* what;
        std::string line; // raw bytes of one line of the scrambled file, without its line end
    };
    // Each line must be ignored without ending the record. If the three line feeds counted as
    // empty lines, the record would end after "name=A" and "url=u" would be lost. The case with
    // too many digits adds a whole pair to the limit, so that it goes over by length and not by a
    // lone digit.
    const Case cases[] = {
        {"lone last digit", ScrambleLine("url=x", DataFileKey).value() + "1"},
        {"not hexadecimal", "NOT HEX AT ALL"},
        {"lower-case digits", "6b756e"},
        {"too many digits", std::string(kMaxScrambledLine + 2, '4')},
        {"an endless line", std::string(600 * 1024, '4')},
        {"NUL bytes", std::string(8, '\0')},
        {"line feeds only", "\n\n\n"},
        {"spaces only, scrambled", ScrambleLine("    ", DataFileKey).value()},
        {"text without =, scrambled", ScrambleLine("just words", DataFileKey).value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged line sits inside the first record; the record and the one after it come through whole.
        const auto sites = ReadBytes(Scrambled({"Header", "1.2"}) + record + c.line + "\r\n" +
                                     Scrambled({"url=u", "", "enabled", "name=B", ""}));
        ASSERT_EQ(Names(sites), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(sites[0].url, "u");
        // The name was read whole, so losing another line of the record is not a reason to note it
        // as skipped.
        EXPECT_TRUE(m_skipped.empty());
        EXPECT_TRUE(m_messages.messages.empty());
    }
}

TEST_F(SiteDataFileTest, OddFilesEndTheReadingCleanly) {
    // None of these may crash or hang; what they deliver is whatever survives the line rules.
    std::string everyByte;
    for (int round = 0; round < 40; ++round)
        for (int value = 0; value < 256; ++value)
            everyByte += static_cast<char>((value * 7 + round) % 256);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"every byte value", Scrambled({"Header", "1.2"}) + everyByte},
        {"LF line ends only", "4865\n312E32\n3F343B383634\n"},
        {"truncated in the middle of a line", Scrambled(WithHeader({"enabled", "name=A", ""})).substr(0, 40)},
        {"CR only", std::string(5000, '\r')},
        {"no records", Scrambled({"Header", "1.2", "", "", ""})},
        {"header lines only, no line end", "00\r\n00"},
        {"many empty lines", Scrambled({"Header", "1.2"}) + std::string(100000, '\r')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sites = ReadBytes(c.bytes);
        // Matches the bound in ReadSites: a reader that never reported the end would be stopped at
        // 1000 sites and fail here.
        EXPECT_LT(sites.size(), 1000u);
    }
}

} // namespace
} // namespace tarvelin
