/*
 * Finds the file named on the command line and checks it before the program takes it.
 * FromArguments walks the arguments, passing over options, the value after each window system
 * option listed in kOptionsWithValue, and empty arguments, and returns the first remaining one
 * made absolute. Check tests the suffix, then existence and readability, then reads the file with
 * the face pack reader or the destination import reader. The first test that fails sets Problem
 * through NotOpened and leaves Kind at hkNone, so a caller only has to look at Kind.
 */
#include "exchange/files/HandedFile.h"

#include "pictures/packs/FacePackReader.h"
#include "records/destfile/DestinationTransfer.h"

#include <QDir>
#include <QFileInfo>

namespace qm::HandedFile {
namespace {

// Options of Qt's window system layer that take a value of their own.
const QStringList kOptionsWithValue = {
    QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
    QStringLiteral("-plugin"),   QStringLiteral("-qmljsdebugger"),      QStringLiteral("-style"),
    QStringLiteral("-stylesheet"), QStringLiteral("-session"),          QStringLiteral("-display"),
    QStringLiteral("-geometry"), QStringLiteral("-font"),               QStringLiteral("-fn"),
    QStringLiteral("-background"), QStringLiteral("-bg"),               QStringLiteral("-foreground"),
    QStringLiteral("-fg"),       QStringLiteral("-button"),             QStringLiteral("-btn"),
    QStringLiteral("-name"),     QStringLiteral("-title"),              QStringLiteral("-visual"),
    QStringLiteral("-ncols"),    QStringLiteral("-cmap"),               QStringLiteral("-qwindowgeometry"),
    QStringLiteral("-qwindowicon"), QStringLiteral("-qwindowtitle"),    QStringLiteral("-graphicssystem"),
};

// Builds the sentence shown to the user, with the path in the platform's own separators.
QString NotOpened(const QString& path, const QString& why)
{
    return QStringLiteral("Quillmere cannot open %1: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QString FromArguments(const QStringList& args, const QString& startFolder)
{
    // Once "--" has been seen, every later argument counts as a name, even one that starts with
    // '-'.
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option, so it falls through and is returned as a name.
        if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // A double-dash option loses one dash, so "--platform" matches "-platform" in the
            // list. A form with "=", such as "-platform=xcb", carries its own value and does not
            // take the next argument. Example: {"-platform", "xcb", "f.qid"} skips "xcb" and
            // returns f.qid; if the option is the last argument, the loop ends and the result is
            // empty.
            const QString name = a.startsWith(QLatin1String("--")) ? a.mid(1) : a;
            if (kOptionsWithValue.contains(name) && !name.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        // Empty arguments are passed over, so an empty one never resolves to the start folder
        // itself.
        if (a.isEmpty())
            continue;
        // A relative name is resolved against startFolder and cleaned; for example /home/u with
        // "../x.qid" gives /home/x.qid. An absolute argument keeps its own path.
        return QDir::cleanPath(QDir(startFolder).absoluteFilePath(a));
    }
    return {};
}

THandedFile Check(const QString& path)
{
    THandedFile result;
    result.Path = path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // The suffix check is case-sensitive and runs before the file is touched, so "PACK.QMF" is
    // refused without being read.
    if (suffix != QLatin1String("qmf") && suffix != QLatin1String("qid")) {
        result.Problem = NotOpened(path, QStringLiteral("it opens face packs (.qmf) and destination files (.qid) only."));
        return result;
    }
    if (!info.exists()) {
        result.Problem = NotOpened(path, QStringLiteral("there is no such file."));
        return result;
    }
    // A folder, or a file this account cannot read, is refused here, before either reader tries
    // it.
    if (!info.isFile() || !info.isReadable()) {
        result.Problem = NotOpened(path, QStringLiteral("it is not a file that can be read."));
        return result;
    }
    if (suffix == QLatin1String("qmf")) {
        TFacePackReader reader(path);
        // A pack passes only if it opens and yields at least one picture line. Close is called
        // before the result is judged, whatever the outcome.
        const bool read = reader.Open() && !reader.PictureLines().isEmpty();
        reader.Close();
        if (!read) {
            // a pack of ours beyond a limit of the reader says which
            result.Problem = NotOpened(path, reader.ErrorIsLimit() ? reader.ErrorText() + QLatin1Char('.')
                                                                   : QStringLiteral("it is not a Quillmere face pack."));
            return result;
        }
        result.Kind = THandedKind::hkFacePack;
        return result;
    }
    // The destination is read whole into a record that is thrown away; only the outcome, the
    // reason and whether a name came out are used.
    TImportedDestination read;
    QString reason;
    const TImportOutcome outcome = ReadImportFile(path, read, &reason);
    if (outcome == ioTooLarge) {
        // one of the program's files, beyond what it takes
        result.Problem = NotOpened(path, reason + QLatin1Char('.'));
        return result;
    }
    // Any other outcome, or a file that reads but gives an empty name, counts as not being a
    // destination file.
    if (outcome != ioOk || read.Name.isEmpty()) {
        result.Problem = NotOpened(path, QStringLiteral("it is not a Quillmere destination file."));
        return result;
    }
    result.Kind = THandedKind::hkDestination;
    return result;
}

} // namespace qm::HandedFile
