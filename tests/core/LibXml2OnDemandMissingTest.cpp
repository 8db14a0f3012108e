// A program that loads libxml2 on demand, on a machine where libxml2 cannot be loaded: every reader takes its input
// as unreadable, nothing crashes, and nothing waits. This test program names a library that is not there before
// anything else touches libxml2.

#include "LibXml2OnDemand.h"
#include "pad/PadFile.h"
#include "submission/HtmlForms.h"
#include "verdict/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin {
namespace {

TEST(LibXml2OnDemand, WithoutLibXml2EveryInputReadsAsUnreadable) {
    const std::string why = xml::LoadLibXml2("libxml2-not-installed.so.2");
    EXPECT_NE(why.find("libxml2-not-installed.so.2"), std::string::npos) << why;
    // Loading is tried once: later calls do not retry another name.
    EXPECT_EQ(xml::LoadLibXml2(), why);

    const PadFile pad = ReadPadFile("<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Name>P"
                                    "</Program_Name></Program_Info></XML_DIZ_INFO>",
                                    "http://a.example/pad.xml");
    EXPECT_FALSE(pad.readable);
    EXPECT_TRUE(pad.HasErrors());
    EXPECT_TRUE(ReadVisibleText("<h2>Thank you!</h2>").blocks.empty());
    EXPECT_TRUE(ParseHtmlPage("<form action='a'><input name='b'></form>").forms.empty());
}

} // namespace
} // namespace tarvelin
