#include "core/model/RecordsManager.h"

#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqlError.h"
#include "core/model/StoredScript.h"

#include <stdexcept>

namespace qm {
namespace {

// Columns are read by name without regard to case; a column that a file
// of an older layout lacks reads like NULL: 0 or empty text.
QString TextOf(const TSqliteStatement& st, const QString& column)
{
    const int i = st.ColumnIndex(column);
    return i < 0 ? QString() : st.Text(i);
}

qint64 IntOf(const TSqliteStatement& st, const QString& column)
{
    const int i = st.ColumnIndex(column);
    return i < 0 ? 0 : st.Int(i);
}

double DoubleOf(const TSqliteStatement& st, const QString& column)
{
    const int i = st.ColumnIndex(column);
    return i < 0 ? 0 : st.Double(i);
}

QString ReadScript(const TSqliteStatement& st, int id, const char* routine)
{
    try {
        return DecryptStoredScript(TextOf(st, QStringLiteral("COMMANDTEXT")), TextOf(st, QStringLiteral("COMMANDTEXT2")),
                                   int(IntOf(st, QStringLiteral("CT2ENCRYPTED"))));
    } catch (const std::runtime_error&) {
        LogFileAdd(QStringLiteral("%1: the script of destination %2 cannot be decrypted")
                       .arg(QLatin1String(routine))
                       .arg(id));
        return {};
    }
}

// The fields both loads fill alike.
std::unique_ptr<TPathRecord> ReadCommonFields(const TSqliteStatement& st)
{
    auto rec = std::make_unique<TPathRecord>();
    rec->Id = int(IntOf(st, QStringLiteral("ID")));
    rec->Name = TextOf(st, QStringLiteral("NAME"));
    rec->Comment = TextOf(st, QStringLiteral("COMMENT"));
    rec->Pos = int(IntOf(st, QStringLiteral("POS")));
    rec->IsDefault = IntOf(st, QStringLiteral("ISDEFAULT")) == 1;
    rec->IsManual = IntOf(st, QStringLiteral("ISMANUAL")) == 1;
    rec->GroupID = int(IntOf(st, QStringLiteral("GROUPID")));
    return rec;
}

} // namespace

void TRecordsManager::LoadFromDB(bool decrypt) { LoadFromDB(decrypt, TMainDM::RequireUserDB()); }

void TRecordsManager::LoadFromDB(bool decrypt, TSqliteConnection& db)
{
    FRecordsList.clear();
    auto st = db.Prepare(QStringLiteral("SELECT * FROM RECORDS ORDER BY POS, NAME"));
    while (st.Next()) {
        auto rec = ReadCommonFields(st);
        rec->Command = decrypt ? ReadScript(st, rec->Id, "TRecordsManager.LoadFromDB")
                               : TextOf(st, QStringLiteral("COMMANDTEXT"));
        rec->LastUpdated = DoubleOf(st, QStringLiteral("LASTUPDATED"));
        rec->UnickID = TextOf(st, QStringLiteral("UNICKID"));
        FRecordsList.push_back(std::move(rec));
    }
}

void TRecordsManager::LoadFromDB(TSqliteConnection& query)
{
    auto st = query.Prepare(QStringLiteral("SELECT ROUND(DATECREATED, 10) AS DT, ROUND(EXPIREDATA, 10) AS ED, "
                                           "ROUND(LASTUPDATED, 10) AS LU, ROUND(DATEOPENED, 10) AS DTA, * FROM RECORDS"));
    while (st.Next()) {
        auto rec = ReadCommonFields(st);
        rec->Command = ReadScript(st, rec->Id, "TRecordsManager.LoadFromDB(Query)");
        rec->LastUpdated = TextOf(st, QStringLiteral("LU")).isEmpty() ? NowAsDayNumber() : DoubleOf(st, QStringLiteral("LU"));
        rec->ExpiredDate = TextOf(st, QStringLiteral("ED")).isEmpty() ? 0 : DoubleOf(st, QStringLiteral("ED"));
        rec->DateOpened = TextOf(st, QStringLiteral("DTA")).isEmpty() ? 0 : DoubleOf(st, QStringLiteral("DTA"));
        rec->UnickID = TextOf(st, QStringLiteral("UNICKID"));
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
