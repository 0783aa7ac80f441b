#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// Starts a program on its own (it outlives this one), with each argument
// handed over as it is: no shell reads them. A failure is logged and shown
// to the user with the system's reason; false then.
bool ShellExecEx(const QString& fileName, const QStringList& arguments, const QString& directory = QString());

// The full path of an executable file of that name in an absolute folder of
// PATH (the first one); the empty text when there is none. Empty and
// relative PATH entries are skipped, so the current folder never decides
// which program runs.
QString FindProgramOnPath(const QString& name);

// Opens an http or https address in the desktop's default browser. Any
// other address is refused (logged, false).
bool OpenUrlInDefault(const QString& url);

// Opens the default mail program on a new message to Recipient. Subject,
// content and attachment are not handed on.
bool CreateEmail2(const QString& recipient, const QString& subject = QString(), const QString& content = QString(),
                  const QString& attachment = QString());

} // namespace qm
