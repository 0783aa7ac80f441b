#pragma once
#include <QImage>
#include <QString>

namespace qm {
class TSqliteConnection;

// What reading a pack into the picture editor gave.
struct TEditorPackImport {
    enum TKind {
        epkNotValid,   // not a readable pack: "Is not valid Quillmere ZIP file"
        epkOnePicture, // a pack of one picture: it goes into the editor
        epkCovers      // several pictures: each became a cover
    };
    TKind Kind = epkNotValid;
    QImage Picture;   // epkOnePicture: the picture (null when it is no picture)
    int Covers = 0;   // epkCovers: covers added
    int Refused = 0;  // entries that were no picture, or beyond a limit
    int OverLimit = 0; // of Refused, the pictures beyond a limit of the reader
    // The first refusal for a limit (a picture's or the pack's size, the
    // pack's entries or index), which names the limit; empty when none.
    QString LimitRefusal;
};

// Reads a face pack for the picture editor, from memory, within the pack
// reader's bounds. One picture comes back for the editor; several become
// the user's covers (kind 1 rows, one sync part after them all).
TEditorPackImport UnzipZipFile(TSqliteConnection& db, const QString& path);

} // namespace qm
