#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The page scripts that ship beside the program, in the folder "js", in the
// order they are evaluated: "jquery.min.js" (Debian's jQuery, copied at
// build time), "sendkeys.js", "tools.js", "qmfiller.js", "test.js".
namespace PageScripts {

QStringList FileNames();
// The folder the scripts are read from: "js/" beside the program.
QString Folder();

// The five scripts' texts, read as UTF-8, in evaluation order. When a file
// is missing or cannot be read, returns false and error names it; nothing
// is returned then (a page gets all scripts or none).
bool Load(QStringList& sources, QString& error);

} // namespace PageScripts
} // namespace qm
