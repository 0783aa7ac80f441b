// Quillmere: a password and identity manager whose vault opens with a
// face-picture challenge.

#include "app/InstallServices.h"
#include "challenge/ProgramStart.h"
#include "platform/InstanceGuard.h"

#include <QApplication>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    // One instance per user. A second start ends at once and silently,
    // before anything (even the window system) is touched.
    qm::TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    try {
        if (!guard.Acquire())
            return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quillmere: %s\n", e.what());
        return 1;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    qm::InstallServices();
    if (!qm::StartProgram())
        return 1;
    return app.exec();
}
