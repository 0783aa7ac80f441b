#pragma once
#include "core/model/PathRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace qm {
class TSqliteConnection;

// The formats of the import/export window.
enum TImpExpMode : int { iemQMB = 0, iemCVS = 1, iemXML = 2, iemHTML = 3, iemTXT = 4 };

// What an export writes: the format, the group (-1 all), which web
// addresses stay (0 desktop: the mobile one is emptied; 1 mobile: the
// desktop one is emptied; 2 both) and whether sign-in values are written
// (otherwise each reads as the placeholder password).
struct TExportSettings {
    TImpExpMode Mode = iemQMB;
    int Group = -1;
    int UrlMethod = 0;
    bool IncludeCriticalData = false;
};

// One destination as the writers see it: its row and its place in the
// query's result, counting from 1.
struct TExportRow {
    TPathRecord Record;
    int Number = 0;
};

// The destination exports. The rows come from RECORDS ordered by POS, NAME
// (one group or all, deleted ones included); a row without a script is
// skipped by every writer. Nothing in the database changes.
//
//  - archive (".qmb" in QMPath): a zip of single-destination files under the
//    archive password, entries named <name>__<yymmddhhnnss>.qid with the
//    characters \ / ? * | : < > , " of the name made "_", folded to Latin
//    letters, and made unique by "_2", "_3" ... before ".qid";
//  - TXT, CSV, HTML (Windows-1252) and XML (UTF-8 without signature) in
//    QMText, lines ended by CR LF. Values are escaped for their syntax:
//    HTML and XML entities for & < > " ', characters XML 1.0 forbids
//    dropped (a CR written &#13; so that it survives); a CSV field holding
//    ; " CR or LF is quoted, its quotes doubled. Other values are written
//    as they are.
//
// Files are named after the moment of the export (yymmddhhnnss), written
// mode 0600 through a temporary file beside them and renamed, so a failure
// leaves no part of a file. Without critical data every format, TXT
// included, writes the placeholder password for user names, passwords,
// custom fields, e-mails and telephones (the text formats for web
// addresses too).
class TDestinationExport {
public:
    using TClock = std::function<QDateTime()>;

    explicit TDestinationExport(TSqliteConnection& db, TClock clock = {});

    struct TResult {
        bool Ok = false;
        QString Path;  // the file written
        QString Error; // why not, for the user
        int Written = 0;
    };
    TResult Export(const TExportSettings& settings);

    // The rows of a group (-1: all), scripts in clear.
    QList<TExportRow> LoadRows(int group);
    // Group names by group ID.
    QHash<int, QString> LoadGroupNames();

    // The writers' bytes (the archive's: its entries, name and content).
    struct TArchiveEntry {
        QString Name;
        QByteArray Data;
    };
    QList<TArchiveEntry> ArchiveEntries(const QList<TExportRow>& rows, const TExportSettings& settings);
    static QByteArray TextBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                                const TExportSettings& settings);
    static QByteArray CsvBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                               const TExportSettings& settings);
    static QByteArray HtmlBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                                const TExportSettings& settings);
    static QByteArray XmlBytes(const QList<TExportRow>& rows, const QHash<int, QString>& groups,
                               const TExportSettings& settings);

    // The script of a row as the format writes it: group and position put
    // into the service block and the URL method applied (not for TXT), and
    // without critical data the sign-in values replaced by the placeholder.
    static QString PrepareScript(const TPathRecord& row, const TExportSettings& settings, TImpExpMode format);

    static QString Stamp(const QDateTime& at); // yymmddhhnnss

private:
    QDateTime Now() const;

    TSqliteConnection& FDb;
    TClock FClock;
};

} // namespace qm
