// A program that loads libxml2 on demand, as both programs are built: nothing of libxml2 is loaded until a reader
// first needs it; then the PAD reader, the answer reader and the form reader read as they do with libxml2 linked,
// the strings libxml2 hands out are freed by its own xmlFree, and readers that start at once on several threads share
// the one load. A second program, on a machine without libxml2, reads every input as unreadable and goes on.

#include "LibXml2OnDemand.h"
#include "pad/PadFile.h"
#include "submission/FormLearner.h"
#include "submission/HtmlForms.h"
#include "support/TestSupport.h"
#include "verdict/VisibleText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarvelin {
namespace {

bool LibXml2Loaded() {
    return test::LibraryLoaded(xml::kLibXml2Soname);
}

const char* const kPad = R"(<?xml version="1.0" encoding="UTF-8"?>
<XML_DIZ_INFO>
  <MASTER_PAD_VERSION_INFO><MASTER_PAD_VERSION>4.0</MASTER_PAD_VERSION></MASTER_PAD_VERSION_INFO>
  <Company_Info><Company_Name>Example Soft</Company_Name></Company_Info>
  <Program_Info><Program_Name>Sample Program</Program_Name><Program_Version>2.5</Program_Version></Program_Info>
</XML_DIZ_INFO>
)";

const char* const kAnswer = "<html><head><title>Submitted</title></head><body><h2>Thank you!</h2>"
                            "<p>Your PAD file was added.</p><nav>Sign in</nav></body></html>";

const char* const kForm = "<html><head><link rel='home' href='../shop/'></head><body>"
                          "<form action='add.php?x=1' method='post'>"
                          "<input name='pad_url' value='http://a.example/pad.xml'>"
                          "<select name='cat'><option value='7'>Games</option></select></form></body></html>";

// The order matters: the first test sees the program as it starts.
TEST(LibXml2OnDemand, NothingIsLoadedBeforeTheFirstReading) {
    EXPECT_FALSE(LibXml2Loaded());
}

TEST(LibXml2OnDemand, TheFirstReadersOnSeveralThreadsShareOneLoad) {
    std::vector<PageText> read(4);
    std::vector<std::thread> threads;
    for (PageText& text : read)
        threads.emplace_back([&text] { text = ReadVisibleText(kAnswer); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(LibXml2Loaded());
    EXPECT_EQ(xml::LoadLibXml2(), "");
    for (const PageText& text : read) {
        ASSERT_EQ(text.blocks.size(), 3u);
        EXPECT_EQ(text.blocks[0].text, "Submitted");
        EXPECT_EQ(text.blocks[1].text, "Thank you!");
        EXPECT_EQ(text.blocks[2].text, "Your PAD file was added.");
    }
}

TEST(LibXml2OnDemand, ThePadFormAndAnswerReadersReadAsWithLibXml2Linked) {
    const PadFile pad = ReadPadFile(kPad, "http://a.example/pad.xml");
    EXPECT_TRUE(pad.readable);
    EXPECT_EQ(pad.programName, "Sample Program");
    EXPECT_EQ(pad.programVersion, "2.5");

    // Attribute values and resolved addresses come from libxml2 and go back to it through xmlFree.
    const HtmlPage page = ParseHtmlPage(kForm);
    ASSERT_EQ(page.forms.size(), 1u);
    EXPECT_EQ(page.forms[0].action, "add.php?x=1");
    ASSERT_EQ(page.forms[0].controls.size(), 2u);
    EXPECT_EQ(page.forms[0].controls[0].value, "http://a.example/pad.xml");
    EXPECT_EQ(page.forms[0].controls[1].options[0].value, "7");
    const LearnResult learnt = LearnSiteRecord(page, {"http://a.example/submit/form.html", "A", 0, "pad_url"});
    ASSERT_TRUE(learnt.Ok()) << learnt.error;
    ASSERT_GE(learnt.lines.size(), 2u);
    EXPECT_EQ(learnt.lines[1], (std::pair<std::string, std::string>{"url", "http://a.example/shop/"}));

    // Malformed input is refused as before.
    EXPECT_FALSE(ReadPadFile("<XML_DIZ_INFO><Program_Info>", "http://a.example/pad.xml").readable);
}

} // namespace
} // namespace tarvelin
