#include "TarvelinBuild.h"
#include "ViewerLauncher.h"

#include "ByteText.h"
#include "WizardFrame.h"

#include <QDesktopServices>
#include <QDir>
#include <QLibrary>
#include <QStringList>
#include <QUrl>

namespace tarvelin {

ViewerLauncher::ViewerLauncher(WizardFrame& frame, std::function<void(const QString&)> openReport)
    : m_frame(frame), m_openReport(std::move(openReport)) {}

void ViewerLauncher::CloseViewer() {
    if (!m_viewer.isNull())
        m_viewer->close();
}

void ViewerLauncher::OnDisplayResult(const QString& report) {
    if (m_openReport) {
        m_openReport(report);
        return;
    }
    if (!m_viewer.isNull()) {
        ReportRewritten(report);
        m_viewer->show();
        m_viewer->raise();
        m_viewer->activateWindow();
        return;
    }
#ifdef TARVELIN_HAS_VIEWER
    OpenViewer(report);
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(report));
#endif
}

void ViewerLauncher::ReportRewritten(const QString& report) {
    // The viewer's class is the plug-in's: it is reached by the name of its method.
    if (!m_viewer.isNull())
        QMetaObject::invokeMethod(m_viewer.data(), "ShowReport", Q_ARG(QString, report));
}

bool ViewerLauncher::OpenViewer(const QString& report) {
    using CreateViewer = QWidget* (*)(const QString*);
    static CreateViewer create = nullptr;
    if (create == nullptr) {
        // Beside the program in a build, in the private library folder when installed.
        const QStringList places = {m_appPath + QStringLiteral("tarvelin_viewer_plugin"),
                                    QDir::cleanPath(m_appPath + QLatin1String(kViewerPluginFolderFromProgram)) +
                                        QStringLiteral("/tarvelin_viewer_plugin")};
        QStringList reasons;
        for (const QString& place : places) {
            QLibrary plugin(place);
            create = reinterpret_cast<CreateViewer>(plugin.resolve("TarvelinCreateViewer"));
            if (create != nullptr)
                break;
            reasons << plugin.errorString();
        }
        if (create == nullptr) {
            // No other browser takes the answers instead: they come from strangers and are shown only where
            // scripts and remote content are kept off.
            m_frame.ShowMessage({"Error",
                                 "The report viewer could not be started (" +
                                     BytesFromText(reasons.join(QStringLiteral("; "))) + ").\r\nThe report is " +
                                     BytesFromText(QDir::toNativeSeparators(report)),
                                 MessageIcon::Error});
            return false;
        }
    }
    m_viewer = create(&report);
    m_viewer->show();
    return true;
}

} // namespace tarvelin
