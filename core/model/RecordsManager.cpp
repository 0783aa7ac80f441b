#include "core/model/RecordsManager.h"

#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqlError.h"
#include "core/db/StoredTextReader.h"
#include "core/model/StoredScript.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qm {
namespace {

// The columns the loads read, looked up once per statement (not for every
// row). A column that a file of an older layout lacks is -1 and reads like
// NULL: 0 or empty text.
struct TRecordColumns {
    explicit TRecordColumns(const TSqliteStatement& st)
        : Id(st.ColumnIndex(QStringLiteral("ID"))), Name(st.ColumnIndex(QStringLiteral("NAME"))),
          Comment(st.ColumnIndex(QStringLiteral("COMMENT"))), Pos(st.ColumnIndex(QStringLiteral("POS"))),
          IsDefault(st.ColumnIndex(QStringLiteral("ISDEFAULT"))), IsManual(st.ColumnIndex(QStringLiteral("ISMANUAL"))),
          GroupId(st.ColumnIndex(QStringLiteral("GROUPID"))), CommandText(st.ColumnIndex(QStringLiteral("COMMANDTEXT"))),
          CommandText2(st.ColumnIndex(QStringLiteral("COMMANDTEXT2"))),
          CT2Encrypted(st.ColumnIndex(QStringLiteral("CT2ENCRYPTED"))),
          LastUpdated(st.ColumnIndex(QStringLiteral("LASTUPDATED"))), UnickId(st.ColumnIndex(QStringLiteral("UNICKID")))
    {
    }
    int Id, Name, Comment, Pos, IsDefault, IsManual, GroupId, CommandText, CommandText2, CT2Encrypted, LastUpdated,
        UnickId;
};

QString TextAt(const TSqliteStatement& st, int column) { return column < 0 ? QString() : st.Text(column); }
qint64 IntAt(const TSqliteStatement& st, int column) { return column < 0 ? 0 : st.Int(column); }
double DoubleAt(const TSqliteStatement& st, int column) { return column < 0 ? 0 : st.Double(column); }

void LogUnreadable(const char* routine, int id)
{
    LogFileAdd(QStringLiteral("%1: the script of destination %2 cannot be decrypted").arg(QLatin1String(routine)).arg(id));
}

// The script of the row in clear (StoredScript.h); empty and logged when
// it cannot be decrypted.
QString ReadScript(const TSqliteStatement& st, const TRecordColumns& c, int id, const char* routine)
{
    try {
        return DecryptStoredScript(TextAt(st, c.CommandText), TextAt(st, c.CommandText2), int(IntAt(st, c.CT2Encrypted)));
    } catch (const std::runtime_error&) {
        LogUnreadable(routine, id);
        return {};
    }
}

// The fields both loads fill alike.
std::unique_ptr<TPathRecord> ReadCommonFields(const TSqliteStatement& st, const TRecordColumns& c)
{
    auto rec = std::make_unique<TPathRecord>();
    rec->Id = int(IntAt(st, c.Id));
    rec->Name = TextAt(st, c.Name);
    rec->Comment = TextAt(st, c.Comment);
    rec->Pos = int(IntAt(st, c.Pos));
    rec->IsDefault = IntAt(st, c.IsDefault) == 1;
    rec->IsManual = IntAt(st, c.IsManual) == 1;
    rec->GroupID = int(IntAt(st, c.GroupId));
    return rec;
}

// The columns of RECORDS the list holds, of those the file has. The
// script's second copy is read only for the rare row whose first copy
// cannot be decrypted, so that the sort does not carry it for every row.
struct TListSelection {
    explicit TListSelection(TSqliteConnection& db)
    {
        QStringList have = db.ColumnNames(QStringLiteral("RECORDS"));
        for (QString& name : have)
            name = name.toUpper();
        QStringList columns;
        for (const char* name : {"ID", "NAME", "COMMENT", "POS", "ISDEFAULT", "ISMANUAL", "GROUPID", "COMMANDTEXT",
                                 "LASTUPDATED", "UNICKID"})
            if (have.contains(QLatin1String(name)))
                columns << QLatin1String(name);
        Sql = QStringLiteral("SELECT %1 FROM RECORDS ORDER BY POS, NAME").arg(columns.join(QStringLiteral(", ")));
        HasCommandText2 = have.contains(QStringLiteral("COMMANDTEXT2"));
        HasCT2Encrypted = have.contains(QStringLiteral("CT2ENCRYPTED"));
    }
    QString Sql;
    bool HasCommandText2 = false;
    bool HasCT2Encrypted = false;
};

// The list's read of a file that has every column it holds (the program's
// own vault), kept prepared on the connection: a load then neither asks the
// file for its columns nor prepares its statement again.
const char* const kWholeListSql = "SELECT ID, NAME, COMMENT, POS, ISDEFAULT, ISMANUAL, GROUPID, COMMANDTEXT, "
                                  "LASTUPDATED, UNICKID FROM RECORDS ORDER BY POS, NAME";

// The script of a listed row in clear: its first copy decrypted, else (read
// now) its second copy, as DecryptStoredScript takes them; empty and logged
// when neither gives it.
QString ReadListedScript(TSqliteConnection& db, std::optional<TListSelection>& selection, QString commandText, int id)
{
    try {
        return DecryptText(commandText);
    } catch (const std::runtime_error&) {
    }
    // the text may be a view into the reader's buffer (TStoredTextReader):
    // from here on it is a text of its own
    commandText = QString(commandText.constData(), commandText.size());
    try {
        QString commandText2;
        int ct2Encrypted = 0;
        if (!selection)
            selection.emplace(db);
        if (selection->HasCommandText2) {
            auto st = db.Prepare(QStringLiteral("SELECT COMMANDTEXT2%1 FROM RECORDS WHERE ID = :ID")
                                     .arg(selection->HasCT2Encrypted ? QStringLiteral(", CT2ENCRYPTED") : QString()));
            st.BindInt(QStringLiteral("ID"), id);
            if (st.Next()) {
                commandText2 = st.Text(0);
                ct2Encrypted = selection->HasCT2Encrypted ? int(st.Int(1)) : 0;
            }
        }
        return DecryptStoredScript(commandText, commandText2, ct2Encrypted);
    } catch (const std::runtime_error&) {
        LogUnreadable("TRecordsManager.LoadFromDB", id);
        return {};
    }
}

// Whether a value reads as empty text: NULL, or a text or BLOB of no bytes.
bool IsEmptyValue(const TSqliteStatement& st, int column)
{
    if (column < 0)
        return true;
    switch (st.StorageClass(column)) {
    case SQLITE_NULL: return true;
    case SQLITE_TEXT:
    case SQLITE_BLOB: return st.ByteSize(column) == 0;
    default: return false;
    }
}

} // namespace

void TRecordsManager::LoadFromDB(bool decrypt) { LoadFromDB(decrypt, TMainDM::RequireUserDB()); }

void TRecordsManager::LoadFromDB(bool decrypt, TSqliteConnection& db)
{
    FRecordsList.clear();
    // A file of an older layout lacks some of the columns: its read names
    // those it has. So does a file whose table changed since the kept
    // statement was made (the schema ladder builds a table step by step),
    // which the statement then tells on its first step.
    std::optional<TListSelection> selection;
    TSqliteStatement older;
    TSqliteStatement* list = nullptr;
    bool hasRow = false;
    try {
        list = &db.Cached(kWholeListSql);
        hasRow = list->Next();
    } catch (const TSqlError&) {
        if (list)
            list->Reset();
        selection.emplace(db);
        older = db.Prepare(selection->Sql);
        list = &older;
        hasRow = list->Next();
    }
    TSqliteStatement& st = *list;
    const TResetOnExit reset(st); // no read stays open on the connection
    const TRecordColumns c(st);
    TStoredTextReader stored;
    for (; hasRow; hasRow = st.Next()) {
        auto rec = ReadCommonFields(st, c);
        rec->Command = decrypt ? ReadListedScript(db, selection, stored.Text(st, c.CommandText), rec->Id)
                               : TextAt(st, c.CommandText);
        rec->LastUpdated = DoubleAt(st, c.LastUpdated);
        rec->UnickID = TextAt(st, c.UnickId);
        FRecordsList.push_back(std::move(rec));
    }
}

void TRecordsManager::LoadFromDB(TSqliteConnection& query)
{
    auto st = query.Prepare(QStringLiteral("SELECT ROUND(DATECREATED, 10) AS DT, ROUND(EXPIREDATA, 10) AS ED, "
                                           "ROUND(LASTUPDATED, 10) AS LU, ROUND(DATEOPENED, 10) AS DTA, * FROM RECORDS"));
    const TRecordColumns c(st);
    const int lu = st.ColumnIndex(QStringLiteral("LU"));
    const int ed = st.ColumnIndex(QStringLiteral("ED"));
    const int dta = st.ColumnIndex(QStringLiteral("DTA"));
    while (st.Next()) {
        auto rec = ReadCommonFields(st, c);
        rec->Command = ReadScript(st, c, rec->Id, "TRecordsManager.LoadFromDB(Query)");
        // A rounded time that reads as empty text stands for now, or for 0.
        rec->LastUpdated = IsEmptyValue(st, lu) ? NowAsStamp() : st.Double(lu);
        rec->ExpiredDate = IsEmptyValue(st, ed) ? 0 : st.Double(ed);
        rec->DateOpened = IsEmptyValue(st, dta) ? 0 : st.Double(dta);
        rec->UnickID = TextAt(st, c.UnickId);
        FRecordsList.push_back(std::move(rec));
    }
}

TPathRecord* TRecordsManager::FindForID(const QString& id) const
{
    if (FRecordsList.empty())
        return nullptr;
    bool ok = false;
    const int value = id.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::invalid_argument("'" + id.toStdString() + "' is not a valid integer value");
    return FindForID(value);
}

TPathRecord* TRecordsManager::FindForID(int id) const
{
    for (const auto& rec : FRecordsList)
        if (rec->Id == id)
            return rec.get();
    return nullptr;
}

TPathRecord* TRecordsManager::FindForName(const QString& name) const
{
    for (const auto& rec : FRecordsList)
        if (rec->Name == name)
            return rec.get();
    return nullptr;
}

TPathRecord* TRecordsManager::FindForPosAndGroup(int pos, int group) const
{
    for (const auto& rec : FRecordsList)
        if (rec->Pos == pos && rec->GroupID == group)
            return rec.get();
    return nullptr;
}

TPathRecord* TRecordsManager::FindForUnickID(const QString& unickID) const
{
    for (const auto& rec : FRecordsList)
        if (rec->UnickID == unickID)
            return rec.get();
    return nullptr;
}

} // namespace qm
