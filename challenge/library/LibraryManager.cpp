/*
 * Keeps the picture library in memory: library decoys from the picture database, and the user's
 * own faces and look-alikes from the user database, plus the two pools a challenge draws from.
 * Each load builds new lists and swaps them in whole. RecountUsed then derives the used counters
 * again, and RebindPools re-points the pool entries at the new objects by kind and row ID. Used
 * flags change in memory at once and reach the tables through MarkUsed, the Reset methods and
 * UpdateUsedImages. Pictures that cannot be shown are kept by kind and ID, so the user is told
 * only once.
 */
#include "challenge/library/LibraryManager.h"
#include "challenge/engine/DefaultIque.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/Encrypsis.h"
#include "challenge/settings/SplashScreenSettings.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/VaultCheck.h"
#include "core/images/ImageDecode.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <algorithm>

namespace qm {
namespace {
// The ID is cast to quint32 before the OR, so a negative ID cannot spread into the kind bits. Kind
// 1 with ID 7 gives 4294967303, and kind 1 with ID -1 keeps kind 1 in the high half. The same ID
// in two tables gives two different keys.
quint64 Key(TImageObjectType kind, int id) { return (quint64(kind) << 32) | quint32(id); }

// The used flags of the vault's pictures: written once the vault's check
// lets writes go on, after the flags put off before them. A grid never
// waits for that check; its pictures are marked in memory at once.
void WriteUsedFlags(const QString& sql, const QVariantMap& params = {})
{
    // sql and params are captured by value, so the write can still run after this call has
    // returned when the check puts it off.
    VaultCheck::WhenWritable(LibraryUserDB(), [sql, params](TSqliteConnection& db) { db.Exec(sql, params); });
}
} // namespace

TLibraryManager::TLibraryManager() = default;
TLibraryManager::~TLibraryManager() = default;

TImageObject* TLibraryManager::At(const TImageList& list, int index)
{
    // A negative index and an index at or past the size both give nullptr.
    return index >= 0 && index < int(list.size()) ? list[size_t(index)].get() : nullptr;
}

TImageList::iterator TLibraryManager::FindIn(TImageList& list, const TImageObject* picture)
{
    // Matches by object identity, not by row ID, and gives end() when the list lacks the picture.
    return std::find_if(list.begin(), list.end(), [picture](const TImageObjectPtr& p) { return p.get() == picture; });
}

bool TLibraryManager::HasFilter() const
{
    return !TEncrypsis::IsOpenFilter(FCurrentTagFilter) || !FCurrentNameFilter.isEmpty();
}

void TLibraryManager::LoadAllFromDB()
{
    LogFileAdd(QStringLiteral("TLibraryManager.LoadAllFromDB"));
    FCommunityUsedCount = 0;
    FPersonalUsedCount = 0;
    LoadMainFromDB();
    // Empty tag and name load every user row, but the stored filter strings stay as they were.
    LoadPersonalAndCommunityFromDB(QString(), QString());
}

void TLibraryManager::LoadMainFromDB()
{
    LogFileAdd(QStringLiteral("TLibraryManager.LoadMainFromDB"));
    // The list is built apart and moved in only after the query ends, so a throwing Next leaves
    // FMain as it was.
    TImageList loaded;
    auto st = LibraryPictureDB().Prepare(QStringLiteral("SELECT ID, ImageTag, USED FROM IDENTIMAGE ORDER BY ID"));
    while (st.Next()) {
        auto picture = std::make_shared<TImageObject>();
        picture->SetID(int(st.Int(0)));
        picture->SetDateCreated(TImageObject::FixedDateCreated);
        picture->SetImageTag(st.Text(1));
        picture->SetAType(iotMain);
        // Only a stored 1 counts as used; any other value reads as unused.
        picture->SetUsed(st.Int(2) == 1);
        loaded.push_back(std::move(picture));
    }
    FMain = std::move(loaded);
    RecountUsed();
    // Runs after FMain is replaced; until then the pools may still hold the old objects.
    RebindPools();
}

void TLibraryManager::LoadPersonalAndCommunityFromDB(const QString& aTag, const QString& aName)
{
    LogFileAdd(QStringLiteral("TLibraryManager.LoadPersonalAndCommunityFromDB"));
    const bool tagFilter = !TEncrypsis::IsOpenFilter(aTag);
    // Lowercased once, and each row's name is lowercased too, so "Ann" matches "ANN".
    const QString name = aName.toLower();
    TImageList personal;
    TImageList community;
    auto st = LibraryUserDB().Prepare(QStringLiteral(
        "SELECT ID, ImageTag, DATECREATED, IMGTYPE, USED, ANAME, UNICKID FROM USERIMAGE ORDER BY DATECREATED, ID"));
    while (st.Next()) {
        const QString rowName = st.Text(5);
        if (!name.isEmpty() && name != rowName.toLower())
            continue;
        const QString tag = st.Text(1);
        if (tagFilter && !TEncrypsis::AcceptImageByTag2(tag, aTag))
            continue;
        const qint64 imgType = st.Int(3);
        // IMGTYPE 0 goes to the own faces (iotUser) and 1 to the look-alikes (iotCustom).
        if (imgType != 0 && imgType != 1)
            continue;
        auto picture = std::make_shared<TImageObject>();
        picture->SetID(int(st.Int(0)));
        picture->SetDateCreated(st.Double(2));
        picture->SetImageTag(tag);
        picture->SetAName(rowName);
        picture->SetUnickID(st.Text(6));
        picture->SetUsed(st.Int(4) == 1);
        picture->SetAType(imgType == 0 ? iotUser : iotCustom);
        (imgType == 0 ? personal : community).push_back(std::move(picture));
    }
    FPersonal = std::move(personal);
    FCommunity = std::move(community);
    RecountUsed();
    RebindPools();
}

void TLibraryManager::ReloadWithCurrentFilter()
{
    LoadPersonalAndCommunityFromDB(FCurrentTagFilter, FCurrentNameFilter);
}

void TLibraryManager::LoadPersonalAndCommunityImagesFromDB()
{
    const std::pair<int, TImageList*> kinds[] = {{0, &FPersonal}, {1, &FCommunity}};
    for (const auto& [imgType, list] : kinds) {
        // Rows whose ID is not in the current, possibly filtered, list find no picture and are
        // skipped.
        QHash<int, TImageObject*> byId;
        for (const auto& p : *list)
            byId.insert(p->ID(), p.get());
        auto st = LibraryUserDB().Prepare(
            QStringLiteral("SELECT ID, IMG FROM USERIMAGE WHERE IMGTYPE = :IMGTYPE ORDER BY DATECREATED, ID"));
        st.BindInt(QStringLiteral("IMGTYPE"), imgType);
        while (st.Next()) {
            TImageObject* picture = byId.value(int(st.Int(0)));
            if (!picture)
                continue;
            ImageDecode::TResult decoded = ImageDecode::Decode(st.Blob(1));
            if (decoded.Ok()) {
                picture->SetImage(decoded.Image);
            } else if (!picture->Damaged()) {
                LogFileAdd(QStringLiteral("TLibraryManager.LoadPersonalAndCommunityImagesFromDB: picture %1 cannot be "
                                          "shown: %2")
                               .arg(picture->ID())
                               .arg(decoded.Refusal));
                NoteDamaged(*picture);
            }
        }
    }
}

void TLibraryManager::NoteDamaged(TImageObject& picture)
{
    picture.SetDamaged(true);
    // The set ignores duplicates, so DamagedPictureCount counts each picture once, however often
    // it fails.
    FDamagedKeys.insert(Key(picture.AType(), picture.ID()));
}

bool TLibraryManager::IsShowable(TImageObject& picture)
{
    if (picture.AType() == iotEmpty)
        return true;
    if (picture.ID() < 0) // drawn, never stored
        return !picture.Image().isNull();
    if (picture.Damaged()) {
        // Noted again so a picture flagged Damaged elsewhere still lands in FDamagedKeys.
        NoteDamaged(picture);
        return false;
    }
    try {
        // A throw is only logged; the null check below decides the result.
        picture.GetImage();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TLibraryManager.IsShowable: picture %1 cannot be read: ").arg(picture.ID())
                   + QString::fromUtf8(e.what()));
    }
    if (!picture.Image().isNull())
        return true;
    NoteDamaged(picture);
    return false;
}

bool TLibraryManager::TakeDamageNotice()
{
    // FDamageReported is never cleared here, so this is true at most once in the manager's life.
    if (FDamagedKeys.isEmpty() || FDamageReported)
        return false;
    FDamageReported = true;
    return true;
}

void TLibraryManager::LoadEmptyImages()
{
    if (!FEmpty.empty())
        return;
    LogFileAdd(QStringLiteral("TLibraryManager.LoadEmptyImages"));
    QImage image;
    const QString path = AppPaths::ProgramFile(QStringLiteral("images/AddFace.png"));
    // A missing file is not logged. Either way a failed load leaves the placeholders with a null
    // bitmap.
    if (QFile::exists(path) && !image.load(path))
        LogFileAdd(QStringLiteral("LoadFromStream error"));
    // All four share one bitmap; they differ only as objects.
    for (int i = 0; i < 4; ++i) {
        auto picture = std::make_shared<TImageObject>();
        picture->SetImage(image);
        picture->SetDateCreated(TImageObject::FixedDateCreated);
        picture->SetAType(iotEmpty);
        FEmpty.push_back(std::move(picture));
        LogFileAdd(QStringLiteral("FEmpty.AddObject %1").arg(i));
    }
}

void TLibraryManager::PrepareAddFaceImages()
{
    const std::pair<QImage*, const char*> stock[] = {{&AddFaceImage, "images/AddFace.png"},
                                                     {&AddFaceEmpty, "images/AddFaceEmpty.png"},
                                                     {&SelectedImage, "images/checkmark.jpg"}};
    for (const auto& [image, file] : stock) {
        const QString path = AppPaths::ProgramFile(QLatin1String(file));
        // Images already loaded are skipped, so repeated calls do no work.
        if (image->isNull() && QFile::exists(path))
            image->load(path);
    }
}

void TLibraryManager::AddPicture(const TImageObjectPtr& picture)
{
    if (!picture)
        return;
    // Other kinds are ignored, and nothing is written to a database.
    if (picture->AType() == iotUser)
        FPersonal.push_back(picture);
    else if (picture->AType() == iotCustom)
        FCommunity.push_back(picture);
    else
        return;
    RecountUsed();
}

bool TLibraryManager::DeletePicture(TImageObject* picture)
{
    if (!picture || (picture->AType() != iotUser && picture->AType() != iotCustom))
        return false;
    // The database delete comes first; when it fails, every list stays as it was.
    if (!picture->DeleteFromDB())
        return false;
    // Only the first entry found in each list is erased.
    for (TImageList* list : {&FPersonal, &FCommunity, &FSession, &FUserSession}) {
        auto it = FindIn(*list, picture);
        if (it != list->end())
            list->erase(it);
    }
    RecountUsed();
    return true;
}

TImageObjectPtr TLibraryManager::RemovePicture(const TImageObject* picture)
{
    // held keeps the picture alive after the last list lets go of it.
    TImageObjectPtr held;
    for (TImageList* list : {&FPersonal, &FCommunity, &FSession, &FUserSession}) {
        auto it = FindIn(*list, picture);
        if (it == list->end())
            continue;
        if (!held)
            held = *it;
        list->erase(it);
    }
    RecountUsed();
    return held;
}

void TLibraryManager::RecountUsed()
{
    auto used = [](const TImageList& list) {
        return int(std::count_if(list.begin(), list.end(), [](const TImageObjectPtr& p) { return p->Used(); }));
    };
    // Library pictures and look-alikes share the community counter.
    FCommunityUsedCount = used(FMain) + used(FCommunity);
    FPersonalUsedCount = used(FPersonal);
}

void TLibraryManager::RebindPools()
{
    QHash<quint64, TImageObjectPtr> current;
    for (const TImageList* list : {&FMain, &FPersonal, &FCommunity})
        for (const auto& p : *list)
            current.insert(Key(p->AType(), p->ID()), p);
    for (TImageList* pool : {&FSession, &FUserSession}) {
        TImageList rebound;
        for (const auto& p : *pool) {
            // Placeholders have no row, so they stay as they are.
            if (p->AType() == iotEmpty) {
                rebound.push_back(p);
                continue;
            }
            TImageObjectPtr now = current.value(Key(p->AType(), p->ID()));
            // Entries whose row is gone, or left out by a filtered reload, or now used, drop from
            // the pool.
            if (now && !now->Used())
                rebound.push_back(now);
        }
        *pool = std::move(rebound);
    }
}

void TLibraryManager::MarkUsed(TImageObject& picture)
{
    switch (picture.AType()) {
    case iotMain:
        // Library flags are written at once, while user-database flags go through WriteUsedFlags.
        // The counter rises only when the picture was not yet used, so marking it twice counts
        // once.
        LibraryPictureDB().Exec(QStringLiteral("UPDATE IDENTIMAGE SET USED = 1 WHERE ID = :ID"),
                                {{QStringLiteral("ID"), picture.ID()}});
        if (!picture.Used())
            ++FCommunityUsedCount;
        break;
    case iotCustom:
    case iotUser:
        WriteUsedFlags(QStringLiteral("UPDATE USERIMAGE SET USED = 1 WHERE ID = :ID"), {{QStringLiteral("ID"), picture.ID()}});
        if (!picture.Used())
            ++(picture.AType() == iotUser ? FPersonalUsedCount : FCommunityUsedCount);
        break;
    case iotEmpty:
        break;
    }
    // Set after the counter checks, so they see the old state.
    picture.SetUsed(true);
}

void TLibraryManager::ResetCommunityUsed()
{
    LibraryPictureDB().Exec(QStringLiteral("UPDATE IDENTIMAGE SET USED = 0"));
    // Only look-alike rows (IMGTYPE 1) are cleared; own faces keep their flags. The pools are not
    // refilled here.
    WriteUsedFlags(QStringLiteral("UPDATE USERIMAGE SET USED = 0 WHERE IMGTYPE = 1"));
    for (const TImageList* list : {&FMain, &FCommunity})
        for (const auto& p : *list)
            p->SetUsed(false);
    FCommunityUsedCount = 0;
}

void TLibraryManager::ResetPersonalUsed()
{
    WriteUsedFlags(QStringLiteral("UPDATE USERIMAGE SET USED = 0 WHERE IMGTYPE = 0"));
    for (const auto& p : FPersonal)
        p->SetUsed(false);
    FPersonalUsedCount = 0;
}

void TLibraryManager::RefillSession()
{
    // Library pictures first, then look-alikes, each in list order.
    FSession.clear();
    for (const TImageList* list : {&FMain, &FCommunity})
        for (const auto& p : *list)
            if (!p->Used() && !p->Damaged())
                FSession.push_back(p);
}

void TLibraryManager::RefillUserSession()
{
    FUserSession.clear();
    for (const auto& p : FPersonal)
        if (!p->Used() && !p->Damaged())
            FUserSession.push_back(p);
}

void TLibraryManager::AddPlaceholdersToUserSession(int count, QRandomGenerator& rng)
{
    LoadEmptyImages();
    // bounded(n) gives 0 to n-1, and FEmpty holds four after LoadEmptyImages. One placeholder
    // object may fill several entries.
    for (int i = 0; i < count; ++i)
        FUserSession.push_back(FEmpty[size_t(rng.bounded(int(FEmpty.size())))]);
}

TImageObjectPtr TLibraryManager::TakeFromSession(int index)
{
    if (index < 0 || index >= int(FSession.size()))
        return nullptr;
    TImageObjectPtr p = FSession[size_t(index)];
    // Later entries shift down, so their indices drop by one.
    FSession.erase(FSession.begin() + index);
    return p;
}

TImageObjectPtr TLibraryManager::TakeFromUserSession(int index)
{
    if (index < 0 || index >= int(FUserSession.size()))
        return nullptr;
    TImageObjectPtr p = FUserSession[size_t(index)];
    FUserSession.erase(FUserSession.begin() + index);
    return p;
}

void TLibraryManager::SetPersonalArrayState(bool checked)
{
    // Only the selection changes; idx stays.
    for (auto& column : PersonalArray)
        for (auto& cell : column)
            cell.selected = checked;
}

void TLibraryManager::SetCommunityArrayState(bool checked)
{
    for (auto& column : CommunityArray)
        for (auto& cell : column)
            cell.selected = checked;
}

void TLibraryManager::LoadUserSplashScreenSettings()
{
    const ChallengeSettings::TSettingsRepair repair =
        ChallengeSettings::LoadSettingsInForce(LibraryUserDB(), Model::CurrentSettings);
    // Warns at most once per manager, however many loads repair settings.
    if (repair.Any() && !FSettingsResetReported) {
        FSettingsResetReported = true;
        ShowWarningMessage(ChallengeSettings::SettingsResetNotice(repair));
    }
}

void TLibraryManager::UpdateUsedImages()
{
    try {
        TSqliteConnection& user = LibraryUserDB();
        std::vector<std::pair<int, int>> pairs;
        {
            // The braces end the statement before the table is changed.
            auto st = user.Prepare(QStringLiteral("SELECT ID, IMGTYPE FROM TMPUSEDIMG"));
            while (st.Next())
                pairs.emplace_back(int(st.Int(0)), int(st.Int(1)));
        }
        // The queue is emptied only when it had rows.
        if (!pairs.empty())
            user.Exec(QStringLiteral("DELETE FROM TMPUSEDIMG"));
        bool communityReset = false;
        bool personalReset = false;
        {
            auto st = user.Prepare(QStringLiteral("SELECT JAVARESETCOMMUNITY, JAVARESETPERSONAL FROM OPTIONS"));
            if (st.Next()) {
                communityReset = st.Int(0) == 1;
                personalReset = st.Int(1) == 1;
            }
        }
        // The request flags are cleared in OPTIONS; the reset below happens in memory and in the
        // pools.
        if (communityReset)
            user.Exec(QStringLiteral("UPDATE OPTIONS SET JAVARESETCOMMUNITY = 0"));
        if (personalReset)
            user.Exec(QStringLiteral("UPDATE OPTIONS SET JAVARESETPERSONAL = 0"));
        if (communityReset) {
            FSession.clear();
            for (const TImageList* list : {&FMain, &FCommunity})
                for (const auto& p : *list)
                    p->SetUsed(false);
        }
        if (personalReset) {
            FUserSession.clear();
            for (const auto& p : FPersonal)
                p->SetUsed(false);
        }
        // Flags the first picture with the ID, then, unless the pool is about to be refilled,
        // erases the last pool entry with that ID and the list's kind (iotMain when the list is
        // empty).
        auto flag = [](TImageList& list, TImageList& pool, int id, bool removeFromPool) {
            for (const auto& p : list)
                if (p->ID() == id) {
                    p->SetUsed(true);
                    break;
                }
            if (!removeFromPool)
                return;
            for (auto it = pool.rbegin(); it != pool.rend(); ++it)
                if ((*it)->ID() == id && (*it)->AType() == (list.empty() ? iotMain : list.front()->AType())) {
                    // std::next(it).base() is the forward iterator to the same element as it. For
                    // rbegin() that is end() - 1, the last entry.
                    pool.erase(std::next(it).base());
                    break;
                }
        };
        // kind is the stored IMGTYPE, compared with the TImageObjectType values.
        for (const auto& [id, kind] : pairs) {
            if (kind == iotMain)
                flag(FMain, FSession, id, !communityReset);
            else if (kind == iotCustom)
                flag(FCommunity, FSession, id, !communityReset);
            else if (kind == iotUser)
                flag(FPersonal, FUserSession, id, !personalReset);
        }
        // Refilled after the queued flags are applied, so those pictures stay out of the pool.
        if (communityReset)
            RefillSession();
        if (personalReset)
            RefillUserSession();
        RecountUsed();
    } catch (const std::exception& e) {
        // Any error ends the rest, but earlier steps, such as the DELETE, remain.
        LogFileAdd(QStringLiteral("Error:") + QString::fromUtf8(e.what()));
    }
}

void TLibraryManager::ShowDefaultIque(const std::function<void(bool passed)>& proc)
{
    // The qm:: qualification calls the free function; without it the call would pick this member
    // again.
    qm::ShowDefaultIque(proc);
}

} // namespace qm
