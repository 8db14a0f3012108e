#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tarvelin {

class WizardFrame;

// Opens the run's report for "&Display Result": in the report viewer, a plug-in beside the program that is loaded on
// the first request (Qt WebEngine comes with it, so start-up never waits for it), or through `openReport` where the
// caller gave one (tests). Without the viewer in the build, the system's own handler for the file opens it.
class ViewerLauncher final {
public:
    ViewerLauncher(WizardFrame& frame, std::function<void(const QString&)> openReport);

    // The program's folder, ending with "/": where the plug-in is looked for.
    void SetAppPath(const QString& appPath) { m_appPath = appPath; }
    // Shows `report`: the open viewer is brought to the front showing it as the file now stands, else a new one
    // opens.
    void OnDisplayResult(const QString& report);
    // A run has written `report` anew: an open viewer shows the new one rather than the last run's.
    void ReportRewritten(const QString& report);
    // The report viewer window while it is open.
    [[nodiscard]] QWidget* Viewer() const { return m_viewer.data(); }
    void CloseViewer();

private:
    bool OpenViewer(const QString& report);

    WizardFrame& m_frame;
    std::function<void(const QString&)> m_openReport;
    QString m_appPath;
    QPointer<QWidget> m_viewer; // the report viewer, made by its plug-in
};

} // namespace tarvelin
