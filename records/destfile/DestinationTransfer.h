#pragma once
#include "records/destfile/DestinationFile.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qm {

class TTempFolder;

// Giving one destination to another person or device and taking one over,
// without a window: what the destination editor's export and import do
// with the single-destination file (see DestinationFile.h).

// The script with the value of every user-name, password, custom-text,
// e-mail and telephone step (enabled or not) replaced by the placeholder
// password. The service block stays as it is. Throws TScriptError for a
// script that cannot be read.
QString MaskCredentials(const QString& script);

// The script with the placeholder password, where it stands as the value of
// a step MaskCredentials masks, replaced by the value of the same step of
// `from` (a step of the same command word, counted in order); a step that
// `from` lacks keeps the placeholder. Throws TScriptError for a script
// that cannot be read.
QString RestoreMaskedValues(const QString& script, const QString& from);

// The name an exported file gets: the destination name with each of
// \ / ? * | : < > , " replaced by "_", then ".qid" ("destination.qid" for a
// name that leaves nothing).
QString ExportFileName(const QString& name);

// Which values of a destination Windows-1252 cannot hold whole ("name",
// "password", ...), each once, in the order found; empty when everything
// survives. Never names the characters themselves (they may be a secret's).
QStringList ValuesLosingCharacters(const QString& name, const QString& script);

// An exported file in a folder of its own (mode 0700) under the system's
// temporary folder, the file itself mode 0600, wrapped under the
// single-destination password. Folder and file are removed with the object
// (after the hand-over); a write that failed leaves nothing behind.
class TDestinationExportFile {
public:
    TDestinationExportFile();
    ~TDestinationExportFile();
    TDestinationExportFile(const TDestinationExportFile&) = delete;
    TDestinationExportFile& operator=(const TDestinationExportFile&) = delete;

    // Writes name and script (Windows-1252) into ExportFileName(name).
    // Gives false with the reason.
    bool Write(const QString& name, const QString& script, QString* error = nullptr);
    QString FilePath() const { return FPath; }
    void Remove();

private:
    std::unique_ptr<TTempFolder> FDir;
    QString FPath;
};

// What an imported file holds, read whole before anything is taken over.
struct TImportedDestination {
    QString Name;
    QString Script;
    bool HasGroup = false; // the service block names a group
    int GroupID = 0;
    int Pos = 0;
    bool IsDefault = false;
};

enum TImportOutcome {
    ioOk,
    ioMissing,        // no such file
    ioUnableImport,   // no zip archive under the password, an empty one, or its entry cannot be taken out
    ioUnreadable,     // the content is not laid out right, or its script or service block cannot be read
    ioTooLarge,       // a destination file larger than the program takes, or a script longer (or of more
                      // steps) than the script model holds: the reason names the limit, for the user
};

// Reads a received or picked file: a zip archive under the
// single-destination password whose first entry is the plain file.
TImportOutcome ReadImportFile(const QString& path, TImportedDestination& out, QString* reason = nullptr);

} // namespace qm
