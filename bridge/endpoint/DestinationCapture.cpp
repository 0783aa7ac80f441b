#include "bridge/endpoint/DestinationCapture.h"

#include "bridge/endpoint/FacesPresets.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/sync/StampedWrite.h"
#include "records/main/RecordsForm.h"

#include <QMutexLocker>

namespace qm {
namespace {

constexpr int kCaptureGroupId = 0;
constexpr int kCapturePos = TGroupsManager::FirstAutoPos; // 11

void AddStep(TScriptParser& parser, const char* word, const QString& value, bool enabled = true,
             const QString& displayName = {})
{
    auto op = parser.GetOperationTemplateByName(QLatin1String(word));
    if (!op)
        throw TEndpointFailure(QStringLiteral("No step template %1").arg(QLatin1String(word)));
    op->SetValue(value);
    op->SetEnabled(enabled);
    if (!displayName.isNull())
        op->SetDisplayName(displayName);
    parser.OperationList().push_back(std::move(op));
}

// Puts the stored destination at position 11 of group 0 through the groups
// manager (whose slots were read afresh before the row was written): the
// destinations from there on move one place down, and the row's own
// position is written last, as the manager holds it. Without group 0 the
// row stays at position 11. In the transaction of the row's write, holding
// the manager's lock.
void PlaceInGroup(TGroupsManager& groups, TSqliteConnection& db, int id, double stamp, bool slotsRead)
{
    int pos = kCapturePos;
    const int idx = slotsRead ? groups.IndexOfId(kCaptureGroupId) : -1;
    if (idx >= 0) {
        TShortRecItem item;
        item.Id = id;
        item.Pos_ = kCapturePos;
        item.LastUpdated = stamp;
        groups.Insert(idx, kCapturePos, item, db);
        const TGroupItem group = groups.GetGroups(idx);
        for (int k = 1; k <= TGroupItem::SlotCount; ++k)
            if (!group.Recs[k].Empty && group.Recs[k].Id == id)
                pos = k;
    } else {
        LogFileAdd(QStringLiteral("TMainDM.CreateNewScript: destination %1 is not placed through the groups").arg(id));
    }
    db.Exec(QStringLiteral("UPDATE RECORDS SET POS = :POS WHERE ID = :ID"),
            {{QStringLiteral("POS"), pos}, {QStringLiteral("ID"), id}});
}

int StoreAndPlace(TGroupsManager& groups, TSqliteConnection& db, int target, TScriptParser& parser,
                  const QString& name, const QString& comment, bool slotsRead)
{
    TStampedWrite write(db);
    TServiceInfo* service = parser.GetServiceInfo();
    QString unickId;
    if (target != -1) {
        const QVariant existing = db.QueryValue(QStringLiteral("SELECT IFNULL(UNICKID, '') FROM RECORDS WHERE ID = :ID"),
                                                {{QStringLiteral("ID"), target}});
        if (!existing.isValid())
            throw TEndpointFailure(QStringLiteral("The destination to update does not exist"));
        unickId = existing.toString();
    }
    if (unickId.isEmpty())
        unickId = GenerateNewID();
    service->SetUnickID(unickId);
    const TStoredScript stored = EncryptStoredScript(parser.GetOperationsText());
    // never at or before the export point, or the change would not be sent
    const double now = write.Stamp();

    // The values both statements write.
    const auto bind = [&](TSqliteStatement& st) {
        st.BindText(QStringLiteral("NAME"), name)
            .BindText(QStringLiteral("COMMENT"), comment)
            .BindText(QStringLiteral("CT"), stored.CommandText)
            .BindText(QStringLiteral("CT2"), stored.CommandText2)
            .BindInt(QStringLiteral("ENC"), stored.CT2Encrypted)
            .BindDouble(QStringLiteral("NOW"), now)
            .BindInt(QStringLiteral("GROUPID"), kCaptureGroupId)
            .BindText(QStringLiteral("UNICKID"), unickId);
    };
    if (target == -1) {
        auto st = db.Prepare(QStringLiteral(
            "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, LASTUPDATED, "
            "EXPIREDATA, ISDELETED, GROUPID, POS, UNICKID, ISMANUAL, ISDEFAULT) VALUES (:NAME, :COMMENT, :CT, :CT2, "
            ":ENC, :NOW, :NOW, 0, 0, :GROUPID, 0, :UNICKID, 1, 0)"));
        bind(st);
        if (st.Execute() != 1)
            throw TEndpointFailure(QStringLiteral("The destination could not be stored"));
        const int id = int(db.LastInsertRowId());
        PlaceInGroup(groups, db, id, now, slotsRead);
        write.Commit();
        return id;
    }
    auto st = db.Prepare(QStringLiteral(
        "UPDATE RECORDS SET NAME = :NAME, COMMENT = :COMMENT, COMMANDTEXT = :CT, COMMANDTEXT2 = :CT2, "
        "CT2ENCRYPTED = :ENC, GROUPID = :GROUPID, POS = 0, LASTUPDATED = :NOW, UNICKID = :UNICKID WHERE ID = :ID"));
    bind(st);
    st.BindInt(QStringLiteral("ID"), target);
    if (st.Execute() != 1)
        throw TEndpointFailure(QStringLiteral("The destination to update does not exist"));
    PlaceInGroup(groups, db, target, now, slotsRead);
    write.Commit();
    return target;
}

// Inserts (target -1) or updates the row and places it; returns the stored
// identity.
int StoreCapturedScript(TSqliteConnection& db, int target, TScriptParser& parser, const QString& name,
                        const QString& comment)
{
    // The row, its stamp and its place are written in one transaction that
    // holds the vault's write lock from before the stamp is taken: a sync
    // part the UI thread writes meanwhile either has this row at its place
    // or moves its export point below the stamp (ChangeStamp.h). The groups
    // manager's lock is held from before its slots are read until the row
    // is placed (taken first, as the UI thread takes the two).
    TGroupsManager& groups = Model::GroupManager();
    return groups.Locked([&] {
        // The slots as the vault holds them before the row changes.
        bool slotsRead = true;
        try {
            groups.LoadRecordsFromDB(db);
        } catch (const std::exception& e) {
            slotsRead = false;
            LogFileAdd(QStringLiteral("TMainDM.CreateNewScript: the group positions cannot be read: ")
                       + QString::fromUtf8(e.what()));
        }
        return StoreAndPlace(groups, db, target, parser, name, comment, slotsRead);
    });
}

void RebuildMainList()
{
    if (RecordsFormExists())
        TRecordsForm::RequestPathsGrid();
}

} // namespace

void BuildCapturedScript(TScriptParser& parser, const TRequestBody& body)
{
    const QString url = body.TextValue(QStringLiteral("Url"));
    QString desc = body.TextValue(QStringLiteral("desc"));
    if (desc.isEmpty())
        desc = url;
    const QString username = body.TextValue(QStringLiteral("username"));
    const QString pwd = body.TextValue(QStringLiteral("pwd"));
    const QString email = body.TextValue(QStringLiteral("email"));
    const bool emailIsLogin = body.FlagValue(QStringLiteral("use_email_as_login"));

    TServiceInfo* service = parser.GetServiceInfo();
    if (const TFacesPreset* preset = FindFacesPreset(body.TextValue(QStringLiteral("faces")))) {
        service->SetIqueMode(preset->Mode);
        service->SetPanelCount(preset->PanelCount);
        service->SetIquePicsToSelect(preset->PicsToSelect);
        service->SetUseDefaultIque(false);
        service->SetAlwaysIque(true);
    } else {
        service->SetUseDefaultIque(true);
        service->SetAlwaysIque(false);
    }
    service->SetUseAltIE(false);
    const bool firefox = body.ClientKind() == ckFirefox;
    service->SetUseMozRepl(firefox);
    service->SetUseChrome(!firefox);

    AddStep(parser, "WEBURL", url, true, desc);
    if (emailIsLogin) {
        if (!email.isEmpty())
            AddStep(parser, "EMAILNAME", email);
        if (!username.isEmpty())
            AddStep(parser, "USERNAME", username, false);
    } else if (!username.isEmpty()) {
        AddStep(parser, "USERNAME", username);
    }
    if (!pwd.isEmpty())
        AddStep(parser, "PASSWORD", pwd);
    if (!emailIsLogin && !email.isEmpty())
        AddStep(parser, "EMAILNAME", email);
}

TEndpointReply CreateScript(const TRequestContext& context)
{
    const TRequestBody& body = context.Body;
    QString name = body.TextValue(QStringLiteral("desc"));
    if (name.isEmpty())
        name = body.TextValue(QStringLiteral("Url"));
    const QString notes = body.TextValue(QStringLiteral("notes"));
    const QString key = body.NumberValue(QStringLiteral("unique_id"));
    const bool isEdit = body.FlagValue(QStringLiteral("is_edit"));
    TScriptParser parser;
    BuildCapturedScript(parser, body);

    TMainDM& dm = context.DM;
    int stored = -1;
    {
        QMutexLocker lock(&dm.UILock);
        if (!key.isEmpty()) {
            if (isEdit) {
                int id = -1;
                if (!WholeNumber(body.TextValue(QStringLiteral("unique_id")), id))
                    throw TEndpointFailure(QStringLiteral("The unique_id of the destination to edit is not a whole "
                                                          "number"));
                dm.LastDuplicaterecordID = id;
            } else if (const auto it = dm.FLastCreatedForPluginList.constFind(key);
                       it != dm.FLastCreatedForPluginList.cend()) {
                dm.LastDuplicaterecordID = it.value();
            }
        }
        // The next store inserts again, whatever happens to this one.
        const int target = dm.LastDuplicaterecordID;
        dm.LastDuplicaterecordID = -1;

        try {
            stored = StoreCapturedScript(context.Db, target, parser, name, notes);
        } catch (...) {
            // A key whose destination is gone makes a new one next time.
            if (!key.isEmpty() && !isEdit && target != -1)
                dm.FLastCreatedForPluginList.remove(key);
            throw;
        }
        if (!key.isEmpty() && !isEdit)
            dm.FLastCreatedForPluginList.insert(key, stored);
    }
    LogFileAdd(QStringLiteral("TMainDM.CreateNewScript: destination %1 stored for the browser extension").arg(stored));
    RebuildMainList();
    return {200, EndpointTexts::Done};
}

TEndpointReply CancelScript(const TRequestContext& context)
{
    const QString key = context.Body.NumberValue(QStringLiteral("unique_id"));
    if (key.isEmpty())
        return {200, QString()};
    TMainDM& dm = context.DM;
    {
        QMutexLocker lock(&dm.UILock);
        const auto it = dm.FLastCreatedForPluginList.find(key);
        if (it == dm.FLastCreatedForPluginList.end())
            return {200, QString()};
        const int id = it.value();
        // The key is forgotten: a later save under it makes a new destination.
        dm.FLastCreatedForPluginList.erase(it);
        dm.LastDuplicaterecordID = -1;
        if (id != -1) {
            context.Db.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
            Model::GroupManager().Delete(id);
            LogFileAdd(QStringLiteral("TMainDM.CancelScript: destination %1 withdrawn by the browser extension").arg(id));
        }
    }
    RebuildMainList();
    return {200, EndpointTexts::Done};
}

} // namespace qm
