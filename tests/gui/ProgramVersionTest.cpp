// `tarvelin --version` answers without a display: it needs no window system, so it works over ssh, in a package
// check or in a script, and prints what the command line's parser prints.

#include "TarvelinBuild.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersion, IsAnsweredWithoutADisplay) {
    // The X11 platform with no display to reach: a program that made its QApplication first would abort here.
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") +
                                TARVELIN_WIZARD_PROGRAM + "' --version 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, std::string("tarvelin ") + tarvelin::kVersion + "\n");
}

} // namespace
