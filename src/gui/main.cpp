#include "TarvelinBuild.h"
#include "wizard/frmWizard.h"

#ifdef TARVELIN_HAS_VIEWER
#include "WebEngineSetup.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // `tarvelin --version` alone is answered before any window system is asked for, as QCommandLineParser would
    // answer it: it then works without a display and costs no more than loading the program.
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::printf("tarvelin %s\n", tarvelin::kVersion);
        return 0;
    }
#ifdef TARVELIN_HAS_VIEWER
    tarvelin::PrepareWebEngineEnvironment();
#endif
    // Qt WebEngine, loaded later with the report viewer, needs OpenGL contexts shared from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvelin"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvelin::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarvelin.Tarvelin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvelin submits a PAD file's URL to software download sites."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption catalogue(
        QStringLiteral("catalogue"),
        QStringLiteral("The site data file (default: the first projenc.ini beside the program, in "
                       "$XDG_DATA_HOME/tarvelin/ or in each of $XDG_DATA_DIRS/tarvelin/)."),
        QStringLiteral("FILE"));
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("Folder for the report and the answers (default: the program's folder, or the per-user data "
                       "folder where that cannot be written)."),
        QStringLiteral("DIR"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("The run history (default: history.sqlite3 in the per-user data "
                                                    "folder, ~/.local/share/tarvelin/)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"),
                                           QStringLiteral("Quit as soon as the first page has been painted."));
    const QCommandLineOption exitWhenComplete(
        QStringLiteral("exit-when-complete"),
        QStringLiteral("Quit as soon as every page is built and the run is open, after the first page."));
    parser.addOptions({catalogue, output, history, exitWhenShown, exitWhenComplete});
    parser.process(app);

    tarvelin::WizardOptions options;
    options.cataloguePath = parser.value(catalogue);
    options.outputFolder = parser.value(output);
    options.historyPath = parser.value(history);
    tarvelin::frmWizard wizard(options);
    if (!wizard.Startup())
        return 1;
    if (parser.isSet(exitWhenShown))
        QObject::connect(&wizard, &tarvelin::frmWizard::FirstPageShown, &app, &QApplication::quit);
    if (parser.isSet(exitWhenComplete))
        QObject::connect(&wizard, &tarvelin::frmWizard::Completed, &app, &QApplication::quit);
    wizard.show();
    return app.exec();
}
