/*
 * Reads the page scripts from the js folder beside the program as UTF-8 texts, in the order
 * FileNames gives, and stops at the first file that cannot be opened.
 */
#include "bridge/browser/PageScripts.h"
#include "core/AppPaths.h"

#include <QFile>

namespace qm::PageScripts {

QStringList FileNames()
{
    return {QStringLiteral("jquery.min.js"), QStringLiteral("sendkeys.js"), QStringLiteral("tools.js"),
            QStringLiteral("qmfiller.js"), QStringLiteral("test.js")};
}

QString Folder() { return AppPaths::ProgramFile(QStringLiteral("js/")); }

bool Load(QStringList& sources, QString& error)
{
    // Texts gather here and reach sources only once every file is read, so a failure leaves the
    // caller's list as it was.
    QStringList texts;
    const QString folder = Folder();
    for (const QString& name : FileNames()) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the page script %1: %2").arg(folder + name, file.errorString());
            return false;
        }
        texts << QString::fromUtf8(file.readAll());
    }
    sources = texts;
    error.clear();
    return true;
}

} // namespace qm::PageScripts
