#pragma once
#include <QDateTime>
#include <QImage>
#include <QString>

namespace qm {

// The face pack (".qmf"): the program's exchange file for pictures. A zip
// archive whose entries are stored without compression and encrypted with
// the zip format's traditional scheme under one password for every pack
// (AppSettings::FacePackPassword). That scheme keeps nothing secret from a
// determined reader: a pack is never presented as protected.
//
// Entries: the pictures (PNG data, although their names end in ".jpg"),
// then the index "images_tags.txt": one line "<entry name> \ <tag3>" per
// picture, then the line "TAGS LIST:", every line ending in CR LF.
namespace FacePack {

inline const QString Extension = QStringLiteral("qmf");
inline const QString IndexEntryName = QStringLiteral("images_tags.txt");
inline const QString IndexEndLine = QStringLiteral("TAGS LIST:");

// Faces travel at most this size on a side (the writers reduce larger ones,
// the face reader reduces what a foreign pack holds in the same way).
inline constexpr int FaceSide = 71;

// What a reader accepts from a file: at most this many entries, this many
// bytes read from one entry, and an index of at most this size.
inline constexpr int MaxEntries = 10000;
inline constexpr qint64 MaxEntryBytes = qint64(64) << 20;
inline constexpr qint64 MaxIndexBytes = qint64(1) << 20;
// All pictures of one pack together decode to at most this many pixels
// (ten thousand faces take 50 million; a small picture file can declare 32
// million pixels of one colour).
inline constexpr qint64 MaxPackPixels = qint64(1024) * 1000 * 1000;

// The twelve digits "yymmddhhnnss" of a moment (local time).
QString Stamp(const QDateTime& moment);
// The "%.3d" form of a running count: 1 -> "001", 1234 -> "1234".
QString Counter(int count);
// The first three letters of a tag code of four or more characters (the
// selfie letter is dropped); a shorter tag whole.
QString Tag3(const QString& tag);
// A tag read from an index line as a tag code: at most four characters, each
// one a letter of its position or '-' (anything else becomes '-').
QString CutTag(const QString& raw);

// "Id<id>_<tag3><stamp>_<counter>.jpg"
QString FaceEntryName(int id, const QString& tag3, const QString& stamp, int counter);
// "Id<id>_<stamp>_<counter>.jpg"
QString AlbumEntryName(int id, const QString& stamp, int counter);
// "<entry name> \ <tag3>"
QString IndexLine(const QString& entryName, const QString& tag3);

// A face as a pack carries it: unchanged when neither side exceeds 71
// pixels, else a 71 x 71 picture with the face scaled down to fit (its
// proportions kept), centred, the margin transparent.
QImage ReduceFace(const QImage& face);

// Where a writer puts the pack of that stamp: QMPics of the data folder.
QString PackPath(const QString& stamp);

} // namespace FacePack
} // namespace qm
