// The program: one instance per user. A start while another instance runs
// hands its link (or a reopen) to that instance and ends.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "startup/QuorixApplication.h"

int main(int argc, char** argv) {
    // The web engine's helper processes refuse to start with their sandbox
    // for the root user and end the program instead; as root it runs without.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine of document sharing shares its drawing contexts with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorix"));
    QApplication::setDesktopFileName(QStringLiteral("quorix"));

    QuorixApplication quorix(QApplication::arguments());
    switch (quorix.handOffToRunningInstance()) {
        case URLEventReceiver::HandOff::Taken:
            return 0;
        case URLEventReceiver::HandOff::NoAnswer:
            // It has the link and opens it once it gets to it; a second instance
            // beside it would log the same user in twice.
            std::fprintf(stderr, "Quorix is running but has not answered; it opens the link when it can.\n");
            return 1;
        case URLEventReceiver::HandOff::NoInstance:
            break;
    }
    quorix.start();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&quorix] { quorix.willTerminate(); });
    const int status = QApplication::exec();
    // A login that did not give up in time is not waited for: the process
    // ends without it (its thread would meet the program's objects going away).
    const bool clean = quorix.prepareForExit();
    // A program that ends without having joined says so to whoever started it.
    const int result = status != 0 ? status : quorix.exitStatus();
    if (!clean) {
        quorix.willTerminate();
        std::fflush(nullptr);
        ::_exit(result);
    }
    return result;
}
