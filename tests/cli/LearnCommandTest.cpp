// tarvelin-cli learn, run as a program against the demo farm and a local server.

#include "MessageSink.h"
#include "catalogue/DataFileEncoder.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "support/LocalServers.h"
#include "support/DemoFarmProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::RunProgram;
using test::TempDir;

// Every record the reader delivers from a scrambled catalogue, in file order.
std::vector<SiteRecord> ReadRecords(const std::string& catalogue) {
    test::RecordingMessageSink messages;
    SiteDataFile file(catalogue, messages, DataFileKey);
    std::vector<SiteRecord> records;
    if (!file.OpenDataFile(true))
        return records;
    for (file.ReadNextSite(); !file.Record().name.empty(); file.ReadNextSite())
        records.push_back(file.Record());
    file.CloseDataFile();
    return records;
}

// A learnt record as the reader takes it: appended to a catalogue of its own, scrambled and read back.
std::vector<SiteRecord> ReadBack(const TempDir& dir, const std::string& record) {
    const auto plain = dir.Write("learnt.ini", "Learnt\r\n1.2\r\n\r\n" + record);
    const std::string scrambled = dir.Folder() + "learnt-enc.ini";
    const DataFileEncoder encoder{plain.string(), scrambled, DataFileKey};
    if (!encoder.EncodeDataFile().ok)
        return {};
    return ReadRecords(scrambled);
}

struct Field {
    const char* key;
    std::string SiteRecord::*member;
};
const Field kFields[] = {
    {"name", &SiteRecord::name},
    {"url", &SiteRecord::url},
    {"submitpage", &SiteRecord::submitpage},
    {"method", &SiteRecord::method},
    {"action", &SiteRecord::action},
    {"cat", &SiteRecord::cat},
    {"padurl", &SiteRecord::padurl},
    {"regnowid", &SiteRecord::regnowid},
    {"shareitid", &SiteRecord::shareitid},
    {"sellsharewareid", &SiteRecord::sellsharewareid},
    {"esellerateid", &SiteRecord::esellerateid},
    {"bmtmicroid", &SiteRecord::bmtmicroid},
    {"plimusid", &SiteRecord::plimusid},
    {"submitname", &SiteRecord::submitname},
    {"submitvalue", &SiteRecord::submitvalue},
    {"listtype", &SiteRecord::listtype},
    {"listtypenew", &SiteRecord::listtypenew},
    {"listtypeupdate", &SiteRecord::listtypeupdate},
};

// Learning each demo site's form gives back its shipped record, field by field, as the reader reads both (the
// farm writes the shipped catalogue, for port 8777, from the same table). Only `reason` is a note of the catalogue's
// own; and two sites have drifted from their records on purpose, which learning shows.
TEST(LearnCommandTest, EachDemoSitesFormGivesBackItsRecord) {
    test::DemoFarmProcess farm;
    ASSERT_TRUE(farm.Ready()) << "the demo farm did not start";
    const std::vector<SiteRecord> shipped = ReadRecords(farm.Catalogue());
    ASSERT_EQ(shipped.size(), 14u);
    const std::map<std::string, std::map<std::string, std::string>> drifted = {
        {"November Shareware Mirror", {{"submitpage", farm.Root() + "/november/software/submit.html"}}},
        {"Oscar Freeware Corner", {{"padurl", "pad_link"}}},
    };
    const std::map<std::string, std::string> notes = {
        {"Foxtrot Files", "tarvelin-cli: learn: note: the category field \"category\" fits none of the four "
                          "category sets: cattype=-1 sends it empty\n"},
        {"November Shareware Mirror", "tarvelin-cli: learn: " + farm.Root() + "/november/submit.html has moved to " +
                                          farm.Root() +
                                          "/november/software/submit.html; the record uses the new address\n"},
    };
    TempDir dir;
    for (const SiteRecord& record : shipped) {
        SCOPED_TRACE(record.name);
        const auto result =
            RunProgram(BuiltProgram("tarvelin-cli"), {"learn", record.submitpage, "--name", record.name});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto note = notes.find(record.name);
        EXPECT_EQ(result.err, note != notes.end() ? note->second : "");
        const std::vector<SiteRecord> learnt = ReadBack(dir, result.out);
        ASSERT_EQ(learnt.size(), 1u) << result.out;
        const auto drift = drifted.find(record.name);
        for (const Field& field : kFields) {
            std::string expected = record.*field.member;
            if (drift != drifted.end()) {
                if (const auto changed = drift->second.find(field.key); changed != drift->second.end())
                    expected = changed->second;
            }
            EXPECT_EQ(learnt[0].*field.member, expected) << field.key;
        }
        EXPECT_EQ(learnt[0].cattype, record.cattype) << "cattype";
    }

    // Without --name the record takes the page's title.
    const auto titled = RunProgram(BuiltProgram("tarvelin-cli"), {"learn", farm.Root() + "/echo/submit.html"});
    ASSERT_EQ(titled.exitCode, 0) << titled.err;
    EXPECT_TRUE(
        titled.out.starts_with("enabled\r\nname=Submit - Echo Utilities Index\r\nurl=" + farm.Root() + "/echo/\r\n"))
        << titled.out;
    EXPECT_TRUE(titled.out.ends_with("\r\nsubmitvalue=Submit PAD\r\n\r\n")) << titled.out;
}

// Where more than one form or field could take the PAD URL, nothing is guessed.
TEST(LearnCommandTest, CandidatesAreListedUntilTheChoiceIsMade) {
    test::LocalServer<> server;
    const std::map<std::string, std::string> pages = {
        {"/two-forms.html", "<title>Two forms</title>"
                            "<form action=/search><label>Search <input name=q></label></form>"
                            "<form method=post action=add.php><label>PAD file URL <input name=pad_url></label>"
                            "<input type=submit name=go value=Add></form>"
                            "<form action=/other/add><input name=padfile></form>"},
        {"/two-fields.html", "<title>Two fields</title><form method=post action=add.php>"
                             "<label>PAD file URL <input name=pad_url></label>"
                             "<label>Mirror of the PAD file <input type=url name=mirror_pad_url></label></form>"},
        {"/no-form.html", "<title>Nothing to submit</title><p>Closed.</p>"},
    };
    for (const auto& [path, html] : pages) {
        server.Server().Get(path, [html = html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    server.Start();
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());

    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"two forms with a PAD field",
         {root + "/two-forms.html"},
         1,
         "",
         "tarvelin-cli: learn: 2 forms could take the PAD URL; choose one with --form\n"
         "  form 2: POST to add.php, PAD field pad_url\n"
         "  form 3: GET to /other/add, PAD field padfile\n"},
        {"the form chosen",
         {root + "/two-forms.html", "--form", "2"},
         0,
         "enabled\r\nname=Two forms\r\nurl=" + root + "/\r\nsubmitpage=" + root +
             "/two-forms.html\r\nmethod=post\r\naction=add.php\r\npadurl=pad_url\r\nsubmitname=go\r\n"
             "submitvalue=Add\r\n\r\n",
         ""},
        {"a form without a PAD field, chosen: its text fields are the candidates",
         {root + "/two-forms.html", "--form", "1"},
         1,
         "",
         "tarvelin-cli: learn: form 1 has no field that speaks of a PAD file; name it with --pad-field\n"
         "  1: q (Search)\n"},
        {"a form that is not there",
         {root + "/two-forms.html", "--form", "4"},
         1,
         "",
         "tarvelin-cli: learn: the page has 3 forms; there is no form 4\n"
         "  form 1: GET to /search, no PAD field\n"
         "  form 2: POST to add.php, PAD field pad_url\n"
         "  form 3: GET to /other/add, PAD field padfile\n"},
        {"two PAD fields in one form",
         {root + "/two-fields.html"},
         1,
         "",
         "tarvelin-cli: learn: form 1 has 2 fields that could take the PAD URL; choose one with --pad-field\n"
         "  1: pad_url (PAD file URL)\n"
         "  2: mirror_pad_url (Mirror of the PAD file)\n"},
        {"the field chosen",
         {root + "/two-fields.html", "--pad-field", "mirror_pad_url", "--name", "Mirror"},
         0,
         "enabled\r\nname=Mirror\r\nurl=" + root + "/\r\nsubmitpage=" + root +
             "/two-fields.html\r\nmethod=post\r\naction=add.php\r\npadurl=mirror_pad_url\r\n\r\n",
         ""},
        {"no form at all", {root + "/no-form.html"}, 1, "", "tarvelin-cli: learn: the page has no form\n"},
        {"a page that is not there",
         {root + "/missing.html"},
         1,
         "",
         "tarvelin-cli: learn: " + root + "/missing.html: HTTP 404\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"learn"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = RunProgram(BuiltProgram("tarvelin-cli"), args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

} // namespace
} // namespace tarvelin
