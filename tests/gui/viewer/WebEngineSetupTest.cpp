/*
 * Runs PrepareWebEngineEnvironment once for each row of a table and checks both things it leaves
 * behind: the state of QTWEBENGINE_DISABLE_SANDBOX and the text written to the stream. Root ends
 * with "1" and one message; an ordinary user's setting stays as it was, in silence.
 */
#include "WebEngineSetup.h"

#include <QByteArray>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(PrepareWebEngineEnvironment, TurnsTheSandboxOffOnlyAsRootAndSaysSo) {
    struct Case {
        const char* name;
        bool root;
        const char* before; // nullptr: not set
        const char* after;  // nullptr: not set
        bool says;
    };
    const Case cases[] = {
        {"root", true, nullptr, "1", true},
        {"root with the variable already set", true, "1", "1", true},
        {"user", false, nullptr, nullptr, false},
        {"user who set the variable himself", false, "1", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before != nullptr) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", c.before);
        } else {
            // The variable belongs to the whole process, so without this the "1" left by the root
            // rows would still be set in the "user" row.
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        }
        std::ostringstream err;
        PrepareWebEngineEnvironment(c.root, err);
        if (c.after != nullptr) {
            EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray(c.after));
        } else {
            EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        }
        const std::string said = err.str();
        if (c.says) {
            EXPECT_NE(said.find("sandbox"), std::string::npos) << said;
            // One newline means one message, not repeated.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

} // namespace
} // namespace tarvelin
