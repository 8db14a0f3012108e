#include "submission/PadCheck.h"

#include "submission/Transfer.h"

#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin {
namespace {

using test::RawHttpServer;

// A complete PAD file; served from another address than its own, it has a warning only.
const std::string kGoodPad = test::ReadFile(std::string(TARVELIN_FIXTURES_DIR) + "/pad/pad4.xml");

TEST(PadCheckTest, OnlyAWellFormedPadFileBelowStatus400Passes) {
    struct Case {
        std::string name;
        std::string response;
        bool ok;
        std::string reasonPart;
    };
    const Case cases[] = {
        {"a good PAD file", RawHttpServer::Response("200 OK", kGoodPad), true, ""},
        {"404", RawHttpServer::Response("404 Not Found", kGoodPad), false, "HTTP 404"},
        {"500", RawHttpServer::Response("500 Internal Server Error", "oops"), false, "HTTP 500"},
        {"an HTML page", RawHttpServer::Response("200 OK", "<html><body>gone</body></html>"), false,
         "the root element is html, not XML_DIZ_INFO"},
        {"XML with another root", RawHttpServer::Response("200 OK", "<?xml version=\"1.0\"?><PAD/>"), false,
         "the root element is PAD"},
        {"not XML", RawHttpServer::Response("200 OK", "Program_Name=Demo\r\n"), false, "not well-formed XML"},
        {"cut short", RawHttpServer::Response("200 OK", kGoodPad.substr(0, 80)), false, "not well-formed XML"},
        {"empty", RawHttpServer::Response("200 OK", ""), false, "the file is empty"},
        // An entity that would read a local file is left unexpanded: the file holds nothing but the root.
        {"an external entity",
         RawHttpServer::Response("200 OK", "<?xml version=\"1.0\"?><!DOCTYPE XML_DIZ_INFO [<!ENTITY e SYSTEM "
                                           "\"file:///etc/hostname\">]><XML_DIZ_INFO>&e;</XML_DIZ_INFO>"),
         false, "Company_Info/Company_Name (line 1): missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&c](const std::string&) { return c.response; });
        Transfer transfer;
        const PadCheckResult result = CheckPadFile(transfer, server.Base() + "/pad.xml");
        EXPECT_EQ(result.ok, c.ok) << result.reason;
        EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
        EXPECT_EQ(server.Requests().size(), 1u);
        if (c.ok) {
            EXPECT_EQ(result.pad.Count(PadSeverity::Warning), 1) << "the address differs from the file's own";
        }
    }
}

TEST(PadCheckTest, AnIncompleteAddressIsNotFetched) {
    RawHttpServer server([](const std::string&) { return RawHttpServer::Response("200 OK", kGoodPad); });
    Transfer transfer;
    for (const std::string& url : {std::string("http://"), std::string("127.0.0.1:1/pad.xml"), std::string("")}) {
        SCOPED_TRACE(url);
        const PadCheckResult result = CheckPadFile(transfer, url);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.fetched);
        EXPECT_EQ(result.reason, "Enter the full address of your PAD file, starting with http:// or https://");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(PadCheckTest, ASiteThatCannotBeReachedIsNamed) {
    Transfer transfer;
    const PadCheckResult refused =
        CheckPadFile(transfer, "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/pad.xml");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason.rfind("no answer: ", 0), 0u) << refused.reason;
    const PadCheckResult ftp = CheckPadFile(transfer, "ftp://127.0.0.1/pad.xml");
    EXPECT_FALSE(ftp.ok);
    EXPECT_EQ(ftp.reason, "Enter the full address of your PAD file, starting with http:// or https://");
}

} // namespace
} // namespace tarvelin
