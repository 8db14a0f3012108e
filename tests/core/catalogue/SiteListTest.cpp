/*
 * Writes catalogue files line by line in scrambled form, reads them back through SiteDataFile and
 * checks which sites LoadSiteList returns and what the user is told. Each test hands the data file
 * a recording sink, so messages are compared by title, text and icon, in the order they were sent.
 * Disabled, damaged and nameless records must stay out of the table. The data file is expected to
 * be closed again after each load, also when the load fails.
 */
#include "catalogue/SiteList.h"

#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using test::DamagedScrambledLine;
using test::ScrambledLines;

using test::RecordingMessageSink;
using test::TempDir;

// A size mismatch returns from this helper only, not from the calling test. That is enough to keep
// the loop below from indexing past the end of the shorter list.
void ExpectMessages(const std::vector<Message>& actual, const std::vector<Message>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].title, expected[i].title);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].icon, expected[i].icon);
    }
}

TEST(LoadSiteList, EnabledSitesFillTheTableInFileOrder) {
    TempDir dir;
    // Two is followed by three blank lines, so extra blanks must neither end the list nor yield an
    // empty site. Three has no url line and is still kept, with an empty url.
    const auto path = test::WriteScrambledFile(
        dir.Path() / "projenc.ini",
        {"Catalogue",       "1.2",        "enabled", "name=One", "url=http://one/", "", "disabled", "name=Off",
         "url=http://off/", "",           "enabled", "name=Two", "url=http://two/", "", "",         "",
         "enabled",         "name=Three", "",        ""},
        DataFileKey);
    RecordingMessageSink messages;
    SiteDataFile dataFile(path.string(), messages, DataFileKey);

    const SiteTable table = LoadSiteList(dataFile);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "One");
    EXPECT_EQ(table[1].name, "Two");
    EXPECT_EQ(table[1].url, "http://two/");
    EXPECT_EQ(table[2].name, "Three");
    EXPECT_EQ(table[2].url, "");
    EXPECT_FALSE(dataFile.IsOpen());
    EXPECT_TRUE(messages.messages.empty());
}

TEST(LoadSiteList, AMissingFileGivesAnEmptyTableAfterTheMessage) {
    TempDir dir;
    RecordingMessageSink messages;
    // The path lies in a new folder and nothing is written there, so opening it has to fail.
    SiteDataFile dataFile((dir.Path() / "projenc.ini").string(), messages, DataFileKey);
    EXPECT_TRUE(LoadSiteList(dataFile).empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Ini File Missing.  Please reinstall the software");
    EXPECT_FALSE(dataFile.IsOpen());
}

TEST(LoadSiteList, ADamagedNameHidesOnlyItsOwnRecordAndIsToldOncePerLoad) {
    TempDir dir;
    const auto path =
        dir.Write("projenc.ini", ScrambledLines({"Catalogue", "1.2", "enabled", "name=One", "", "enabled"}) +
                                     DamagedScrambledLine("name=Two") +
                                     ScrambledLines({"url=http://two/", "", "enabled", "name=Three",
                                                     "url=http://three/", "", "enabled", "url=x", ""}));
    RecordingMessageSink messages;
    SiteDataFile dataFile(path.string(), messages, DataFileKey);
    const Message skipped{"",
                          "The site records at lines 7 and 14 of " + path.string() + " are damaged and were skipped.",
                          MessageIcon::Warning};

    const SiteTable table = LoadSiteList(dataFile);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, "One");
    EXPECT_EQ(table[1].name, "Three");
    EXPECT_EQ(table[1].url, "http://three/");
    ExpectMessages(messages.messages, {skipped});

    // A run reads the file again record by record: the same sites, and no second message.
    ASSERT_TRUE(dataFile.OpenDataFile(true));
    std::vector<std::string> names;
    // An empty name marks the end, so a record has to be read before the first check. ReadNextSite
    // must step over the damaged record itself: handing it out with an empty name would stop this
    // loop before Three.
    for (dataFile.ReadNextSite(); !dataFile.Record().name.empty(); dataFile.ReadNextSite())
        names.push_back(dataFile.Record().name);
    dataFile.CloseDataFile();
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Three"}));
    ExpectMessages(messages.messages, {skipped});

    // Loading the list again tells again, once.
    EXPECT_EQ(LoadSiteList(dataFile).size(), 2u);
    ExpectMessages(messages.messages, {skipped, skipped});

    // Visiting the sites as they are read (a listing) gives the same sites and the same message as loading them.
    std::vector<std::string> visited;
    // The return value counts the visited sites. One has no url line, so the first visited url is
    // empty.
    EXPECT_EQ(ForEachSite(dataFile, [&visited](const SiteRecord& record) { visited.push_back(record.url); }), 2u);
    EXPECT_EQ(visited, (std::vector<std::string>{"", "http://three/"}));
    ExpectMessages(messages.messages, {skipped, skipped, skipped});
    EXPECT_FALSE(dataFile.IsOpen());
}

TEST(LoadSiteList, ACatalogueWithoutAUsableSiteIsAnError) {
    TempDir dir;
    const auto path = dir.Path() / "projenc.ini";
    const Message noSite{"", "no usable site in " + path.string() + " (written with another key?)", MessageIcon::Error};
    // One less than the real key, or 1 when that key is 0, so the two always differ.
    const std::uint8_t otherKey = DataFileKey == 0 ? 1 : DataFileKey - 1;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Message> messages;
    };
    // The last case expects two messages in this order: first the warning about the skipped
    // record, then the error that no site is left.
    const Case cases[] = {
        {"scrambled with another key",
         ScrambledLines({"Catalogue", "1.2", "enabled", "name=One", "", "enabled", "name=Two", ""}, otherKey),
         {noSite}},
        {"nothing after the header", ScrambledLines({"Catalogue", "1.2", ""}), {noSite}},
        {"only disabled sites", ScrambledLines({"Catalogue", "1.2", "disabled", "name=One", ""}), {noSite}},
        {"only a damaged record",
         ScrambledLines({"Catalogue", "1.2", "enabled"}) + DamagedScrambledLine("name=One") + ScrambledLines({""}),
         {{"", "The site record at line 4 of " + path.string() + " is damaged and was skipped.", MessageIcon::Warning},
          noSite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("projenc.ini", c.bytes);
        // The same file is rewritten for each case, while the sink and the data file are new, so
        // no message carries over from the case before.
        RecordingMessageSink messages;
        SiteDataFile dataFile(path.string(), messages, DataFileKey);
        EXPECT_TRUE(LoadSiteList(dataFile).empty());
        ExpectMessages(messages.messages, c.messages);
        EXPECT_FALSE(dataFile.IsOpen());
    }
}

TEST(SkippedRecordsText, NamesTheLinesOfTheSkippedRecords) {
    struct Case {
        std::vector<std::size_t> lines;
        std::string text;
    };
    // No lines give an empty text, and one line gives the singular wording. At most ten lines are
    // named: with twelve, the last two become "and 2 more", while exactly ten are still listed in
    // full.
    const Case cases[] = {
        {{}, ""},
        {{17}, "The site record at line 17 of /c/projenc.ini is damaged and was skipped."},
        {{17, 23}, "The site records at lines 17 and 23 of /c/projenc.ini are damaged and were skipped."},
        {{17, 23, 40}, "The site records at lines 17, 23 and 40 of /c/projenc.ini are damaged and were skipped."},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "The site records at lines 1, 2, 3, 4, 5, 6, 7, 8, 9 and 10 of /c/projenc.ini are damaged and were skipped."},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "The site records at lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more of /c/projenc.ini are damaged and were "
         "skipped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        EXPECT_EQ(SkippedRecordsText("/c/projenc.ini", c.lines), c.text);
    }
}

} // namespace
} // namespace tarvelin
