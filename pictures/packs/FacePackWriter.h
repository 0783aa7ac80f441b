#pragma once
#include "core/zip/Zip.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

namespace qm {

// What a pack carries: faces (each reduced to 71 x 71 at most, named with
// the first letters of its tag) or lock-screen pictures (full size, no tag).
enum class TPackKind { pkFaces, pkAlbum };

// Writes one face pack. The caller visits its selection in order with Add;
// every visit takes the next number, even when its picture turns out empty
// (that item is left out and its number not reused). Close adds the index
// and writes the file; only then does it exist at Path().
class TFacePackWriter {
public:
    // The pack goes to QMPics of the data folder, named after the stamp.
    TFacePackWriter(TPackKind kind, const QDateTime& stamp);
    // The same to another path (tests, benchmarks).
    TFacePackWriter(TPackKind kind, const QDateTime& stamp, const QString& path);

    // Opens the archive (the folder is made when missing). False when that
    // failed; the reason is in the log.
    bool Open();
    // One selected item. An empty picture is skipped; false when the entry
    // could not be added (the pack is then spoilt and Close writes nothing).
    bool Add(int id, const QString& tag, const QImage& picture);
    // Adds the index and writes the pack. True only when the file was
    // written with at least one picture.
    bool Close();

    QString Path() const { return FPath; }
    QString Stamp() const { return FStamp; }
    int Visited() const { return FCounter; }
    int Written() const { return FIndex.size(); }

private:
    TPackKind FKind;
    QString FStamp;
    QString FPath;
    TZip FZip;
    QStringList FIndex;
    int FCounter = 0;
    bool FFailed = false;
};

} // namespace qm
