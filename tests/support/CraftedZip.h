#pragma once
#include <QByteArray>
#include <QList>

namespace qm::test {

// Zip archives laid out byte by byte, for readers that must refuse what no
// writer of ours makes (bombs, lying sizes).

// A deflated stream of zeros and its CRC.
struct TDeflated {
    QByteArray Data;
    quint32 Crc = 0;
};
TDeflated DeflatedZeros(qint64 inflated);
// The same for any bytes.
TDeflated Deflated(const QByteArray& data);

// A zip archive laid out by hand, without encryption: each entry a deflated
// stream of `Inflated` zeros (or of Data, when given) whose headers declare
// `Declared` bytes (a declared size below the real one is a lie the reader
// must catch), named Name, or "bomb<i>.bin" for the entry i (from 1)
// without one. With shareOneStream every entry points at the first entry's
// stream, so a small archive inflates to entries times that stream.
struct TLaidOutEntry {
    qint64 Inflated;
    qint64 Declared;
    QByteArray Name = {};
    QByteArray Data = {};
};
QByteArray LayOutZip(const QList<TLaidOutEntry>& entries, bool shareOneStream = false);

// The archive with its headers changed (the local and the central header of
// the entry named name; of every entry when name is empty):
// the compression method set to method and the general-purpose flags or'ed
// with flags;
QByteArray WithMethod(QByteArray zip, quint16 method, quint16 flags = 0, const QByteArray& name = {});
// the size the entry declares set to declared (below the real one: a lie
// the reader must catch).
QByteArray WithDeclaredSize(QByteArray zip, const QByteArray& name, quint32 declared);

} // namespace qm::test
