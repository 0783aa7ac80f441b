#include "bridge/match/DestinationMatches.h"

#include "bridge/match/DomainReduction.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"

#include <QHashFunctions>
#include <QMutexLocker>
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

} // namespace

TSiteMatch MatchSite(const TDestinationMatch& destination, const QString& pageSite)
{
    if (!destination.Readable || pageSite.isEmpty())
        return TSiteMatch::smNone;
    if (destination.HasFirstAddress && destination.FirstSite == pageSite)
        return TSiteMatch::smFirstAddress;
    if (destination.HasSecondAddress && destination.SecondSite == pageSite)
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
    match.FirstSite = first ? SiteOfAddress(match.FirstAddress) : QString();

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
    match.SecondSite = second ? SiteOfAddress(match.SecondAddress) : QString();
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
    TList list;
    QHash<int, TKept> kept;
    kept.reserve(FKept.size());
    auto st = db.Prepare(QStringLiteral("SELECT ID, NAME, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS "
                                        "ORDER BY POS, NAME"));
    while (st.Next()) {
        const int id = int(st.Int(0));
        const QByteArray commandText = st.Blob(2);
        const QByteArray commandText2 = st.Blob(3);
        const int ct2Encrypted = int(st.Int(4));
        TStamp stamp;
        stamp.A = qHashBits(commandText.constData(), std::size_t(commandText.size()), 0x51ed270b27u);
        stamp.B = qHashBits(commandText2.constData(), std::size_t(commandText2.size()), 0x2545f4914fu) ^
                  quint64(quint32(ct2Encrypted));

        TKept entry;
        const auto old = FKept.constFind(id);
        if (old != FKept.cend() && old->Stamp == stamp) {
            entry = *old;
        } else {
            entry.Stamp = stamp;
            ++FScriptsRead;
            try {
                TScriptParser parser;
                parser.ParseOperationsText(DecryptStoredScript(QString::fromUtf8(commandText),
                                                               QString::fromUtf8(commandText2), ct2Encrypted));
                ReadDestinationMatch(parser, entry.Match);
            } catch (const std::exception& e) {
                entry.Match = TDestinationMatch();
                entry.Match.Readable = false;
                LogFileAdd(QStringLiteral("TDestinationMatchIndex: the script of destination %1 cannot be read: %2")
                               .arg(id)
                               .arg(QString::fromUtf8(e.what())));
            }
        }
        entry.Match.Id = id;
        entry.Match.Name = st.Text(1);
        entry.Match.Order = int(list.size());
        list.push_back(entry.Match);
        kept.insert(id, std::move(entry));
    }
    FKept = std::move(kept);
    FCurrent = std::make_shared<const TDestinationMatches>(std::move(list));
}

} // namespace qm
