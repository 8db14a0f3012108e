/*
 * Checks how raw bytes become displayed text and back, first on the two conversion functions
 * alone, then through the wizard's site list and status list. Names in different encodings can
 * look the same on screen, so the second test compares stored bytes as well as shown text.
 */
#include "gui/WidgetTestMain.h"

#include "wizard/ByteText.h"
#include "wizard/pages/SitesPage.h"
#include "wizard/pages/SubmissionPage.h"

#include <QListWidget>
#include <QTreeWidget>

namespace tarvelin {
namespace {

TEST(ByteTextTest, ShowsUtf8AndFallsBackToLatin1ByteForByte) {
    const struct {
        const char* name;
        // Held with its length, so the case with a NUL inside reaches the conversion as three
        // bytes.
        std::string bytes;
        QString shown;
    } cases[] = {
        {"ascii", "Alpha Downloads", QStringLiteral("Alpha Downloads")},
        {"utf-8", "Caf\xC3\xA9 Soft", QStringLiteral("Caf\u00e9 Soft")},
        {"latin-1", "Caf\xE9 Soft", QStringLiteral("Caf\u00e9 Soft")},
        {"cut utf-8", "abc\xC3", QStringLiteral("abc\u00c3")},
        {"empty", "", QString()},
        {"nul inside", std::string("a\0b", 3), QString::fromLatin1("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFromBytes(c.bytes), c.shown);
    }
    // The way back yields UTF-8, with the outer spaces kept: U+00E4 becomes C3 A4.
    EXPECT_EQ(BytesFromText(QStringLiteral(" \u00e4 x ")), " \xC3\xA4 x ");
}

// The run compares each list entry with the name it reads from the catalogue: the list must give back the very
// bytes it was given, whatever it shows. The status list shows the same names decoded the same way.
TEST(ByteTextTest, ListsGiveBackTheBytesTheyWereGiven) {
    QWidget window;
    SitesPage sites(&window);
    SubmissionPage submission(&window);
    const std::string names[] = {"Caf\xE9 Soft", "Caf\xC3\xA9 Soft", "www.a.test"};
    for (const auto& name : names) {
        sites.AddEntry(name);
        submission.AddRow(name, "http://h/" + name, SiteOutcome{});
    }
    auto* list = sites.findChild<QListWidget*>(QStringLiteral("lstLinks"));
    auto* statusList = submission.findChild<QTreeWidget*>(QStringLiteral("lstReport"));
    // Fatal on a mismatch, because the loop dereferences rows 0 to 2.
    ASSERT_EQ(statusList->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Re-encoding the shown text would turn the first name's single E9 into C3 A9 and fail
        // here.
        EXPECT_EQ(sites.EntryText(i), names[i]);
        EXPECT_EQ(statusList->topLevelItem(i)->text(0), list->item(i)->text());
        EXPECT_EQ(statusList->topLevelItem(i)->text(1), QStringLiteral("http://h/") + list->item(i)->text());
    }
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Caf\u00e9 Soft"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Caf\u00e9 Soft"));
    // With three entries, 3 is the first row past the end.
    EXPECT_EQ(sites.EntryText(3), "");
    EXPECT_EQ(sites.EntryText(-1), "");
    EXPECT_FALSE(sites.IsSelected(3));
}

} // namespace
} // namespace tarvelin

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
