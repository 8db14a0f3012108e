#include "viewer/BrowserAddress.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(AddressToUrl, LocalPathsStayFilesAndUrlsStayUrls) {
    const QString here = QDir::currentPath();
    struct Case {
        const char* name;
        QString address;
        QUrl expected;
    };
    const Case cases[] = {
        {"absolute path", "/home/ann/Tarvelin/Report.html", QUrl("file:///home/ann/Tarvelin/Report.html")},
        {"path with space, hash and percent", "/tmp/a #1%20/Report.html",
         QUrl::fromLocalFile("/tmp/a #1%20/Report.html")},
        {"bare file name is in the current folder", "Report.html", QUrl::fromLocalFile(here + "/Report.html")},
        {"name that looks like a host is still a file", "example.com", QUrl::fromLocalFile(here + "/example.com")},
        {"file URL", "file:///tmp/rs_x.html", QUrl("file:///tmp/rs_x.html")},
        {"http URL with port and query", "http://127.0.0.1:8080/x?a=1", QUrl("http://127.0.0.1:8080/x?a=1")},
        {"https URL", "https://example.test/", QUrl("https://example.test/")},
        {"surrounding spaces", "  /tmp/Report.html  ", QUrl("file:///tmp/Report.html")},
        {"empty", "", QUrl()},
        {"only spaces", "   ", QUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = AddressToUrl(c.address);
        EXPECT_EQ(url, c.expected) << url.toString().toStdString();
        if (c.expected.isLocalFile()) {
            EXPECT_EQ(url.toLocalFile(), c.expected.toLocalFile());
        }
    }
}

TEST(LocalFolderOf, OnlyLocalFilesHaveAFolder) {
    struct Case {
        const char* address;
        QString expected;
    };
    const Case cases[] = {
        {"/home/ann/Tarvelin/Report.html", "/home/ann/Tarvelin"},
        {"/home/ann/Tarvelin/../Other/Report.html", "/home/ann/Other"},
        {"file:///srv/out/Report.html", "/srv/out"},
        {"/Report.html", "/"},
        {"http://example.test/r/Report.html", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(LocalFolderOf(QString::fromUtf8(c.address)), c.expected);
    }
}

TEST(IsLocalFileInside, ResolvesStepsAndComparesWholeFolderNames) {
    struct Case {
        const char* url;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"file:///r/rs_a.html", "/r", true},
        {"file:///r/rs_a.html", "/r/", true},
        {"file:///r/sub/rs_a.html", "/r", true},
        {"file:///r/rs%20a.html", "/r", true},
        {"file:///r/../etc/passwd", "/r", false},
        {"file:///r/sub/../../etc/passwd", "/r", false},
        {"file:///r/..%2Fetc/passwd", "/r", false},
        {"file:///rx/rs_a.html", "/r", false},
        {"file:///r", "/r", false},
        {"file:///r/", "/r", false},
        {"file:///etc/passwd", "/", true},
        {"file://otherhost/r/rs_a.html", "/r", false},
        {"http://127.0.0.1/r/rs_a.html", "/r", false},
        {"file:///r/rs_a.html", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " in " + c.folder);
        EXPECT_EQ(IsLocalFileInside(QUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.folder)), c.inside);
    }
}

TEST(SearchPageAddress, ReadsTheWizardsSettingWithADefault) {
    test::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    QStandardPaths::setTestModeEnabled(true);

    QSettings settings(QStringLiteral("Wizards"), QString());
    settings.remove(QStringLiteral("WizardTemplate/SearchPage"));
    settings.sync();
    EXPECT_EQ(SearchPageAddress(), QStringLiteral("https://duckduckgo.com/"));

    settings.setValue(QStringLiteral("WizardTemplate/SearchPage"), QStringLiteral("file:///tmp/search.html"));
    settings.sync();
    EXPECT_EQ(SearchPageAddress(), QStringLiteral("file:///tmp/search.html"));
}

} // namespace
} // namespace tarvelin
