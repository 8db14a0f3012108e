// The report viewer as a plug-in: the wizard loads this module (and Qt WebEngine with it) only when the author
// first asks to see a report, and creates the viewer through the one function below.

#include "viewer/frmBrowser.h"

#include <QtGlobal>

// A new viewer window opening `startingAddress`; it deletes itself when closed. The address is also kept in the
// window's "startingAddress" property, where the wizard (which does not know the viewer's class) can read it.
extern "C" Q_DECL_EXPORT QWidget* TarvelinCreateViewer(const QString* startingAddress) {
    auto* viewer = new tarvelin::frmBrowser();
    viewer->SetStartingAddress(*startingAddress);
    viewer->setProperty("startingAddress", *startingAddress);
    return viewer;
}
