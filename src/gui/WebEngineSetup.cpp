#include "WebEngineSetup.h"

#include <unistd.h>

#include <iostream>

#include <QCoreApplication>

namespace tarvelin {

void PrepareWebEngineEnvironment() {
    PrepareWebEngineEnvironment(::geteuid() == 0, std::cerr);
}

void PrepareWebEngineEnvironment(bool runningAsRoot, std::ostream& err) {
    // The web view and the widgets share OpenGL contexts; this must be said before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!runningAsRoot) {
        return;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    err << "tarvelin: running as root, so the report viewer's web sandbox is turned off "
           "(Chromium cannot run sandboxed as root)\n";
    err.flush();
}

} // namespace tarvelin
