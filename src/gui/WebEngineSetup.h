#pragma once

#include <iosfwd>

namespace tarvelin {

// To be called first thing in main(), before the QApplication exists. The web view's renderer runs in a sandbox;
// Chromium will not start sandboxed in a process running as root, so only then is the sandbox turned off
// (QTWEBENGINE_DISABLE_SANDBOX=1), and a line on standard error says so. Otherwise nothing is changed.
// The viewer's URL scheme is not registered here but by the viewer before its profile (RegisterReportScheme).
// This lives in a library of its own that links Qt Core alone: the wizard's program calls it before its
// QApplication exists, and must not link Qt WebEngine for it (only the viewer plug-in does).
void PrepareWebEngineEnvironment();

// The same, with the decision and the message's destination given: for tests.
void PrepareWebEngineEnvironment(bool runningAsRoot, std::ostream& err);

} // namespace tarvelin
