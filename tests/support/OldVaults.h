#pragma once
#include <QString>
#include <QStringList>

namespace qm {
class TSqliteConnection;
}

namespace qm::test {

// User databases as older programs left them, made by plain SQL: the layout
// a file had at each version, filled with a little data of that time
// (scripts and cards in clear before the versions that encrypted them,
// clear script copies, groups of the time, partner codes, pictures).
namespace OldVaults {

// The destination script of the sample destination.
QString MailScript();
// The card of the sample data, as the user typed it.
QStringList CardValues(); // Issued, PROCBY, CARDNAME, Brand, Name, No, CVV, ExpDate, Note
// A picture as the faces and album keep them.
QByteArray SamplePicture();

// The layout of a file at the version (1 to the current one), without data.
void BuildLayout(TSqliteConnection& db, int version);
// The layout with the sample data and VERSION.VER = version.
void Build(TSqliteConnection& db, int version);

// Every version a file can be stored at below the current one, including
// the numbers no step writes (a file there goes on with the next step).
QList<int> OlderVersions();

} // namespace OldVaults
} // namespace qm::test
