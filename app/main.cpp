// Quillmere: a password and identity manager whose vault opens with a
// face-picture challenge.

#include "app/InstallServices.h"
#include "app/WindowReport.h"
#include "challenge/ProgramStart.h"
#include "core/ErrorReporter.h"
#include "platform/InstanceGuard.h"

#include <QApplication>
#include <exception>

int main(int argc, char* argv[])
{
    // One instance per user. A second start ends at once and silently,
    // before anything (even the window system) is touched. A lock that
    // cannot be trusted is refused out loud: it must never pass for a
    // running instance.
    qm::TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    QString refusal;
    try {
        if (!guard.Acquire())
            return 0;
    } catch (const std::exception& e) {
        refusal = QString::fromLocal8Bit(e.what());
    }
    if (!refusal.isEmpty()) {
        QApplication app(argc, argv);
        qm::ShowErrorMessage(refusal);
        return 1;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    qm::InstallServices();
    if (!qm::TWindowReport::InstallFromEnvironment())
        return 1;
    if (!qm::StartProgram())
        return 1;
    return app.exec();
}
