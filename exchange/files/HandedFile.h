#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// A file handed to the program on its command line ("quillmere PATH"):
// a face pack (".qmf") goes to the faces window's import page, a
// single-destination file (".qid") to a new destination, both once the
// face challenge has been passed (through Model::AttachFilePath and the
// main window). A second start hands the path to the running instance.
enum class THandedKind { hkNone, hkFacePack, hkDestination };

struct THandedFile {
    THandedKind Kind = THandedKind::hkNone;
    QString Path;    // absolute
    QString Problem; // the sentence for the user when Kind is hkNone
};

namespace HandedFile {

// The file named on the command line (args without the program's name):
// the first argument that is not an option; the values of the window
// system's own options ("-platform xcb", "-display :1", ...) are skipped,
// and "--" ends the options. Made absolute against the folder the program
// was started in. Empty when there is none.
QString FromArguments(const QStringList& args, const QString& startFolder);

// Checks a file before the program takes it: a regular, readable file of
// this account's reach, named ".qmf" or ".qid" (with that case, as the
// program writes them), that reads as what its name says (the pack's index
// under the pack password; the destination file whole). Nothing of the
// vault is touched.
THandedFile Check(const QString& path);

} // namespace HandedFile
} // namespace qm
