#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// The single-destination file (".qid"): one destination's name and script.
//
//   name length    4 bytes, signed 32-bit little-endian: N1
//   name           N1 bytes, Windows-1252, no terminator
//   script length  4 bytes, signed 32-bit little-endian: N2
//   script         N2 bytes, Windows-1252, no terminator, in clear
//
// Nothing follows the script. Characters the code page cannot hold are
// written as '?'. A file may also be wrapped: a zip archive whose first
// entry is the plain file, under the single-destination password
// (AppSettings::SingleDestinationPassword). Readers accept both forms.
//
// Everything here runs without a window and on any thread.
struct TDestinationFileContent {
    QString Name;
    QString Script;
};

enum TDestinationFileRead {
    dfrOk,
    dfrMissing,        // no such file
    dfrUnreadable,     // the file could not be read
    dfrWrappedBroken,  // a wrapped file whose first entry could not be extracted
    dfrMalformed,      // not laid out as above
    dfrTooLarge,       // the file, or the entry of a wrapped one, is larger than MaxDestinationFileBytes
};

// The most a single-destination file (plain, or the entry of a wrapped one)
// may hold; the script model takes no more than 4 Mi characters anyway.
inline constexpr qint64 MaxDestinationFileBytes = 16LL * 1024 * 1024;

// How a destination file of size bytes is beyond MaxDestinationFileBytes,
// in words that follow "is": "<size> bytes long, more than the 16 MiB a
// destination file may hold".
QString TooLongForADestinationFile(qint64 size);

// The plain file's bytes.
QByteArray EncodeDestinationFile(const QString& name, const QString& script);

// Reads plain bytes. Refused (false, with the reason): fewer than four bytes
// where a length belongs, a negative length, or a length beyond the bytes
// left. The name is taken up to its first NUL byte; the rest is dropped.
bool DecodeDestinationFile(const QByteArray& bytes, TDestinationFileContent& out, QString* reason = nullptr);

// Whether the bytes begin with the zip local-header signature.
bool IsZipData(const QByteArray& bytes);

// Reads a file, plain or wrapped. The reason (for the log, or for the user
// when the file is too large) says what was wrong, and names the limit of a
// file too large.
TDestinationFileRead ReadDestinationFile(const QString& path, TDestinationFileContent& out, QString* reason = nullptr);
// The same for bytes already in memory (an archive's entry); a wrapped one
// is opened from a private temporary folder that is removed at once.
TDestinationFileRead ReadDestinationData(const QByteArray& data, TDestinationFileContent& out,
                                         QString* reason = nullptr);

// Writes the file at path, replacing one there, through a temporary file
// beside it (mode 0600): plain, or wrapped with one entry named like the
// file. Gives false with the reason; the target then stays as it was.
bool WriteDestinationFile(const QString& path, const QString& name, const QString& script, bool wrapped,
                          QString* error = nullptr);

} // namespace qm
