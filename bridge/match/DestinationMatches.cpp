#include "bridge/match/DestinationMatches.h"

#include "bridge/match/DomainReduction.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"

#include <QHashFunctions>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>
#include <unordered_map>

namespace qm {
namespace {

const QString kWebUrl = QStringLiteral("WEBURL");
const QString kWebUrlMobi = QStringLiteral("WEBURLMOBI");
const QString kUserName = QStringLiteral("USERNAME");
const QString kEmailName = QStringLiteral("EMAILNAME");

std::atomic<quint64> gNextSerial{1};

// The connection through which one thread watches one index.
struct TWatcher {
    std::unique_ptr<TSqliteConnection> Conn;
    qint64 Seen = -1;
};
thread_local std::unordered_map<quint64, TWatcher> tWatchers;

// The stamp of a row's stored script (COMMANDTEXT, COMMANDTEXT2,
// CT2ENCRYPTED) as an SQL function, so that a read ordered by the list's
// order carries 16 bytes per row instead of both scripts: two 64-bit hashes
// of the stored bytes, the second mixed with the flag.
const char* const kStampFunction = "qm_match_stamp";

void StampFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 3) {
        sqlite3_result_error(context, "qm_match_stamp takes three values", -1);
        return;
    }
    static const char kNothing = 0;
    const auto bytes = [](sqlite3_value* v) {
        const void* data = sqlite3_value_blob(v); // the stored bytes; text is not converted
        const int size = sqlite3_value_bytes(v);
        return std::make_pair(data ? static_cast<const char*>(data) : &kNothing, std::size_t(size));
    };
    const auto [a, aSize] = bytes(argv[0]);
    const auto [b, bSize] = bytes(argv[1]);
    const quint64 stamp[2] = {quint64(qHashBits(a, aSize, 0x51ed270b27u)),
                              quint64(qHashBits(b, bSize, 0x2545f4914fu)) ^ quint64(quint32(sqlite3_value_int(argv[2])))};
    sqlite3_result_blob(context, stamp, int(sizeof(stamp)), SQLITE_TRANSIENT);
}

// Prepares a statement that uses the stamp function, making the function
// known to the connection the first time.
TSqliteStatement PrepareWithStamp(TSqliteConnection& db, const QString& sql)
{
    try {
        return db.Prepare(sql);
    } catch (const TSqlError&) {
        const int rc = sqlite3_create_function_v2(db.Handle(), kStampFunction, 3,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                                  &StampFunction, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw TSqlError(QStringLiteral("the stamp function cannot be made known: %1")
                                .arg(QString::fromUtf8(sqlite3_errstr(rc))),
                            rc);
        return db.Prepare(sql);
    }
}

// Statements read between construction and Release() see one moment of the
// database: a savepoint, which opens a read transaction when none is open
// and nests in the caller's otherwise. Released on every way out.
class TReadTogether {
public:
    explicit TReadTogether(TSqliteConnection& db) : FDb(db) { FDb.Exec(QStringLiteral("SAVEPOINT qm_match_read")); }
    ~TReadTogether()
    {
        try {
            Release();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TDestinationMatchIndex: ") + QString::fromUtf8(e.what()));
        }
    }
    TReadTogether(const TReadTogether&) = delete;
    TReadTogether& operator=(const TReadTogether&) = delete;
    void Release()
    {
        if (FOpen) {
            FOpen = false;
            FDb.Exec(QStringLiteral("RELEASE qm_match_read"));
        }
    }

private:
    TSqliteConnection& FDb;
    bool FOpen = true;
};

} // namespace

TSiteMatch MatchSite(const TDestinationMatch& destination, const TAddressSite& page)
{
    if (!destination.Readable || page.Site.isEmpty())
        return TSiteMatch::smNone;
    if (destination.HasFirstAddress && SignInServesPage({destination.FirstSite, destination.FirstHttps}, page))
        return TSiteMatch::smFirstAddress;
    if (destination.HasSecondAddress && SignInServesPage({destination.SecondSite, destination.SecondHttps}, page))
        return TSiteMatch::smSecondAddress;
    return TSiteMatch::smNone;
}

void ReadDestinationMatch(TScriptParser& parser, TDestinationMatch& match)
{
    TServiceInfo* service = parser.GetServiceInfo();
    match.LoginType = service->GetLoginType();
    match.AutoLogin = service->GetAutoLogin();

    const TOperation* first = parser.GetFirstOperationByName(kWebUrl, true);
    if (!first)
        first = parser.GetFirstOperationByName(kWebUrlMobi, true);
    match.HasFirstAddress = first != nullptr;
    match.FirstAddress = first ? first->GetValue() : QString();
    const TAddressSite firstSite = first ? AddressSiteOf(match.FirstAddress) : TAddressSite();
    match.FirstSite = firstSite.Site;
    match.FirstHttps = firstSite.Https;

    const TOperation* login = parser.GetFirstOperationByName(kUserName, true);
    if (!login)
        login = parser.GetFirstOperationByName(kEmailName, true);
    if (!login)
        login = parser.GetFirstOperationByName(kUserName, false);
    match.HasFirstLogin = login != nullptr;
    match.FirstLogin = login ? login->GetValue() : QString();

    const TOperation* second =
        first ? parser.GetFirsOperationByNameAfterIndex(kWebUrl, parser.IndexOfOperation(first), true) : nullptr;
    match.HasSecondAddress = second != nullptr;
    match.SecondAddress = second ? second->GetValue() : QString();
    const TAddressSite secondSite = second ? AddressSiteOf(match.SecondAddress) : TAddressSite();
    match.SecondSite = secondSite.Site;
    match.SecondHttps = secondSite.Https;
    match.SecondLogin.clear();
    if (second) {
        const TOperation* user = parser.GetFirsOperationByNameAfterIndex(kUserName, parser.IndexOfOperation(second), true);
        if (!user)
            user = parser.GetFirstOperationByName(kEmailName, true);
        match.SecondLogin = user ? user->GetValue() : QStringLiteral("Empty Value");
    }
}

TDestinationMatches::TDestinationMatches(TList list) : FList(std::move(list))
{
    for (int i = 0; i < int(FList.size()); ++i) {
        const TDestinationMatch& d = FList[std::size_t(i)];
        if (!d.Readable)
            continue;
        if (d.HasFirstAddress && !d.FirstSite.isEmpty())
            FBySite[d.FirstSite].push_back(i);
        if (d.HasSecondAddress && !d.SecondSite.isEmpty() && !(d.HasFirstAddress && d.SecondSite == d.FirstSite))
            FBySite[d.SecondSite].push_back(i);
    }
}

std::vector<const TDestinationMatch*> TDestinationMatches::OnSite(const QString& site) const
{
    std::vector<const TDestinationMatch*> out;
    const auto it = FBySite.constFind(site);
    if (site.isEmpty() || it == FBySite.cend())
        return out;
    // Each index comes once; a destination whose two addresses are on the
    // site was entered once too.
    out.reserve(it->size());
    for (int i : *it)
        out.push_back(&FList[std::size_t(i)]);
    return out;
}

TDestinationMatchIndex::TDestinationMatchIndex() : FSerial(gNextSerial.fetch_add(1)) {}

TDestinationMatchIndex::~TDestinationMatchIndex() { tWatchers.erase(FSerial); }

TDestinationMatchIndex& TDestinationMatchIndex::Shared()
{
    // Never destroyed: threads' watchers may outlive any order of exit.
    static auto* index = new TDestinationMatchIndex;
    return *index;
}

std::shared_ptr<const TDestinationMatches> TDestinationMatchIndex::Current()
{
    TWatcher& watcher = tWatchers[FSerial];
    if (!watcher.Conn) {
        TMainDM* dm = TMainDM::Instance();
        if (!dm)
            throw std::runtime_error("the data module does not exist");
        watcher.Conn = dm->OpenUserConnection();
        watcher.Seen = -1;
    }
    return Current(*watcher.Conn, watcher.Seen);
}

std::shared_ptr<const TDestinationMatches> TDestinationMatchIndex::Current(TSqliteConnection& watcher,
                                                                          qint64& lastSeenVersion)
{
    const qint64 version = watcher.QueryValue(QStringLiteral("PRAGMA data_version")).toLongLong();
    QMutexLocker lock(&FLock);
    if (!FCurrent || version != lastSeenVersion) {
        Rebuild(watcher);
        lastSeenVersion = version;
    }
    return FCurrent;
}

void TDestinationMatchIndex::Rebuild(TSqliteConnection& db)
{
    // Held under FLock: one rebuild at a time, each reading the vault as it
    // is when it starts, so a later rebuild never publishes older rows.
    //
    // The list's order comes from one read of the narrow columns with each
    // row's stamp of its stored script, so SQLite's sorter never carries the
    // encrypted scripts; then only the scripts whose stamp is new are read,
    // by row identity in ascending order. Both reads see the same moment.
    TReadTogether moment(db);
    struct TRow {
        int Id;
        QString Name;
    };
    std::vector<TRow> rows;
    rows.reserve(std::size_t(FKept.size()));
    QHash<int, TKept> kept;
    kept.reserve(FKept.size());
    std::vector<int> toRead;
    {
        const QString sql = QStringLiteral("SELECT ID, NAME, %1(COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED) FROM RECORDS "
                                           "ORDER BY POS, NAME")
                                .arg(QLatin1String(kStampFunction));
        auto st = PrepareWithStamp(db, sql);
        while (st.Next()) {
            const int id = int(st.Int(0));
            rows.push_back({id, st.Text(1)});
            const QByteArray raw = st.Blob(2);
            TStamp stamp;
            if (raw.size() == int(sizeof(stamp.A) + sizeof(stamp.B))) {
                std::memcpy(&stamp.A, raw.constData(), sizeof(stamp.A));
                std::memcpy(&stamp.B, raw.constData() + sizeof(stamp.A), sizeof(stamp.B));
            }
            const auto old = FKept.constFind(id);
            if (old != FKept.cend() && old->Stamp == stamp) {
                kept.insert(id, *old);
                continue;
            }
            TKept entry;
            entry.Stamp = stamp;
            kept.insert(id, std::move(entry));
            toRead.push_back(id);
        }
    }
    if (!toRead.empty()) {
        std::sort(toRead.begin(), toRead.end());
        auto script = db.Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        for (const int id : toRead) {
            TDestinationMatch& match = kept[id].Match;
            ++FScriptsRead;
            try {
                script.Reset();
                script.BindInt(QStringLiteral("ID"), id);
                if (!script.Next())
                    throw std::runtime_error("the row is gone");
                TScriptParser parser;
                parser.ParseOperationsText(DecryptStoredScript(script.Text(0), script.Text(1), int(script.Int(2))));
                ReadDestinationMatch(parser, match);
            } catch (const std::exception& e) {
                match = TDestinationMatch();
                match.Readable = false;
                LogFileAdd(QStringLiteral("TDestinationMatchIndex: the script of destination %1 cannot be read: %2")
                               .arg(id)
                               .arg(QString::fromUtf8(e.what())));
            }
        }
    }
    moment.Release();

    TList list;
    list.reserve(rows.size());
    for (TRow& row : rows) {
        TDestinationMatch& match = kept[row.Id].Match;
        match.Id = row.Id;
        match.Name = std::move(row.Name);
        match.Order = int(list.size());
        list.push_back(match);
    }
    FKept = std::move(kept);
    FCurrent = std::make_shared<const TDestinationMatches>(std::move(list));
}

} // namespace qm
