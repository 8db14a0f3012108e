#pragma once

#include <iosfwd>

namespace tarvelin {

// To be called first thing in main(), before the QApplication exists. The web view's renderer runs in a sandbox;
// Chromium will not start sandboxed in a process running as root, so only then is the sandbox turned off
// (QTWEBENGINE_DISABLE_SANDBOX=1), and a line on standard error says so. Otherwise nothing is changed.
void PrepareWebEngineEnvironment();

// The same, with the decision and the message's destination given: for tests.
void PrepareWebEngineEnvironment(bool runningAsRoot, std::ostream& err);

} // namespace tarvelin
