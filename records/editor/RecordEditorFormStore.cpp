// The destination editor's fields as a whole: loading a destination into
// them, the change snapshot with the save question that guards every way of
// leaving, and the save that stores the destination, places it in its group
// and writes its sync part.
#include "records/editor/RecordEditorForm.h"

#include "challenge/settings/IqueMode.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/script/CommaText.h"
#include "core/script/ScriptError.h"
#include "core/script/ScriptParser.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartWriter.h"
#include "core/ui/ModalResults.h"
#include "core/ui/TopBar.h"
#include "records/editor/DestinationScript.h"
#include "records/editor/DestinationStore.h"
#include "records/editor/EditorWidgets.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/passwords/PasscodeState.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>

namespace qm {

namespace {

// The snapshot stores every flag as this text, true as "-1" and false as "0", so flags compare as
// plain strings.
QString Flag(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

} // namespace

// ---- fields ------------------------------------------------------------------------------------

TDestinationFields TRecordEditorForm::Fields() const
{
    // Reads every field edit, the contact page and the controls into one value; the edits must
    // have been found by FindFieldEdits first, since FieldEdit returns whatever pointer the array
    // holds.
    TDestinationFields f;
    const auto text = [this](TFieldEdit field) { return FieldEdit(field)->text(); };
    f.Name = text(feName);
    f.Url = text(feUrl);
    f.MobiUrl = text(feMobiUrl);
    f.SecondUrl = text(feSecondUrl);
    f.TertiaryUrl = text(feTertiaryUrl);
    f.TertiaryField = text(feTertiaryField);
    f.UserName = text(feUserName);
    f.SecondUser = text(feSecondUser);
    f.Email = text(feEmail);
    f.Phone = text(fePhone);
    f.Pass = text(fePass);
    f.TertiaryId = text(feTertiaryId);
    f.AppLabel = text(feAppLabel);
    f.POBox = text(fePOBox);
    f.POCity = text(fePOCity);
    f.POState = text(fePOState);
    f.POZip = text(fePOZip);
    // FContactPage is a QPointer, so once the contact page is gone its part comes back as default
    // contact fields instead of a dangling read.
    f.Contact = FContactPage ? FContactPage->Contact() : TContactFields{};
    f.HidePass = FHidePass;
    f.LoginType = FLoginType;
    f.AutoLogin = FAutoLogin;
    f.IsDefault = FIsDefaultCB->isChecked();
    f.IqueModeTag = FIqueModeTag;
    f.IqueModeText = FIqueModeLabel->text();
    f.GroupId = FGroupTag;
    f.Pos = FPosSB->value();
    return f;
}

// Writes the texts first and the controls after; SetGroupID comes last because the group label it
// writes reads the position box, which must already hold the new position.
void TRecordEditorForm::SetFields(const TDestinationFields& f)
{
    const auto set = [this](TFieldEdit field, const QString& value) { SetRowEditText(FieldEdit(field), value); };
    set(feName, f.Name);
    set(feUrl, f.Url);
    set(feMobiUrl, f.MobiUrl);
    set(feSecondUrl, f.SecondUrl);
    set(feTertiaryUrl, f.TertiaryUrl);
    set(feTertiaryField, f.TertiaryField);
    set(feUserName, f.UserName);
    set(feSecondUser, f.SecondUser);
    set(feEmail, f.Email);
    set(fePhone, f.Phone);
    set(fePass, f.Pass);
    set(feTertiaryId, f.TertiaryId);
    set(feAppLabel, f.AppLabel);
    set(fePOBox, f.POBox);
    set(fePOCity, f.POCity);
    set(fePOState, f.POState);
    set(fePOZip, f.POZip);
    if (FContactPage)
        FContactPage->SetContact(f.Contact);
    FIsDefaultCB->setChecked(f.IsDefault);
    // The position is rounded to the nearest whole value, halves away from zero: a stored 2.5
    // becomes 3 and 2.4 becomes 2.
    const int pos = int(std::lround(f.Pos));
    if (FPosSB->value() != pos) // the same value would only write the box's text anew
        FPosSB->setValue(pos);
    // SetHidePass and SetAutoLogin store the value every time but touch their controls only when
    // it differs from what they show.
    SetHidePass(f.HidePass);
    SetUserEmailState(f.LoginType);
    SetAutoLogin(f.AutoLogin);
    ShowIqueMode(f.IqueModeTag);
    SetGroupID(f.GroupId);
}

// ---- loading -------------------------------------------------------------------------------------

bool TRecordEditorForm::ParseScript()
{
    // Loading starts from the current field values, so LoadDestination fills them in place; when
    // the load throws, this copy is dropped and the window keeps what it showed.
    TDestinationFields f = Fields();
    // Unlocks first; only a loaded, protected destination locks again below, so a failed or empty
    // load leaves the fields editable.
    ApplyProtection(false);
    TLoadOutcome outcome;
    // The previous read is dropped before loading, so a save after a failed load builds from the
    // path's command text instead of a stale parser.
    FReadScript.reset();
    FReadScriptText.clear();
    std::unique_ptr<TScriptParser> read;
    try {
        outcome = LoadDestination(Model::CurrentPath(), f, FOriginalRecord, FIsAfterImport, &read);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordEditorForm.ParseScript error: ") + QString::fromUtf8(e.what()));
        SetAutoLogin(false);
        SetHidePass(false);
        return false;
    }
    // Nothing loaded is not an error: only the two flags are reset and the result is true.
    if (!outcome.Loaded) {
        SetAutoLogin(false);
        SetHidePass(false);
        return true;
    }
    // The parser is kept together with the command text it came from; SaveScript reuses it only
    // while the path's command is still that same text.
    FReadScript = std::move(read);
    FReadScriptText = Model::CurrentPath().Command;
    FIqueModeTag = f.IqueModeTag;
    SetFields(f);
    // A challenge-mode text read from the script replaces the name ShowIqueMode wrote into the
    // label.
    if (!f.IqueModeText.isEmpty())
        FIqueModeLabel->setText(f.IqueModeText);
    UpdateModeButtons();
    // The name check treats this starting name as the destination's own, so keeping it unchanged
    // is not reported as taken.
    FStartRecordName = f.Name;
    AndroidApp = FOriginalRecord.AndroidApp;
    ApplyProtection(outcome.Protected);
    SetEditorFont();
    return true;
}

// Locking makes the name and primary address read-only, on this page and the contact page alike,
// and hides and disables the hide-password button.
void TRecordEditorForm::ApplyProtection(bool locked)
{
    FProtected = locked;
    FieldEdit(feName)->setReadOnly(locked);
    FieldEdit(feUrl)->setReadOnly(locked);
    if (FContactPage)
        FContactPage->Field(QStringLiteral("NameEdit"))->setReadOnly(locked);
    FHidePassButton->setVisible(!locked);
    FHidePassButton->setEnabled(!locked);
}

// Counts as a default destination only at positions 1 to 10 with the box checked: position 11 is
// never one, whatever the box shows.
bool TRecordEditorForm::IsDefaultDestination() const
{
    const int pos = Model::CurrentPath().Pos;
    return pos >= 1 && pos <= 10 && FIsDefaultCB->isChecked();
}

// ---- the snapshot and the save question ------------------------------------------------------------

QString TRecordEditorForm::GetState() const { return ToCommaText(StateItems()); }

QString TRecordEditorForm::StoredState() const { return ToCommaText(FStoredState); }

// The items come in a fixed order, twelve edits first, then labels and flags; the list is compared
// item by item, so changing the order or the count changes every comparison with an older
// snapshot.
QStringList TRecordEditorForm::StateItems() const
{
    QStringList state;
    state.reserve(40);
    for (const TFieldEdit field : {feName, feUrl, feMobiUrl, feSecondUrl, feTertiaryUrl, feTertiaryField, feUserName,
                                   feEmail, fePhone, fePass, feTertiaryId, feAppLabel})
        state << FieldEdit(field)->text();
    state << FIqueModeLabel->text() << FGroupLabel->text() << FUpdPassLabel->text();
    state << Flag(FHidePass) << QString::number(int(FLoginType));
    // The contact page's state is added only while the page exists, which shifts every later item
    // by one.
    if (FContactPage)
        state << FContactPage->GetState();
    state << FOriginalRecord.PwdOptions << FOriginalRecord.ExpiredData << Flag(FAutoLogin)
          << Flag(FIsDefaultCB->isChecked()) << QString::number(FGroupTag);
    return state;
}

// Changed means differing from the snapshot that TakeStateSnapshot or the last successful save
// took.
bool TRecordEditorForm::WasChanges() const { return StateItems() != FStoredState; }

// Without ask, the answer is taken as Yes and the name check runs at once; mrYes is the only
// answer that leads to a save.
void TRecordEditorForm::CheckSavingScriptBeforeDoThis(bool ask, const std::function<void()>& doThis)
{
    if (!WasChanges()) {
        if (doThis)
            doThis();
        return;
    }
    if (ask) {
        const int answer = Ask(this, QStringLiteral("Save Changes?"));
        if (answer != mrYes) {
            if (doThis)
                doThis();
            return;
        }
    }
    // A refused name shows the hint (and may put a suggested name into the field); the action does
    // not run.
    if (!IsDestinationNameUnique(true))
        return;
    if (!SaveScript())
        return;
    if (doThis)
        doThis();
}

// ---- saving ----------------------------------------------------------------------------------------

bool TRecordEditorForm::SaveScript()
{
    // An empty name stores nothing and reports success without retaking the snapshot, so the
    // window still counts as changed.
    if (FieldEdit(feName)->text().isEmpty())
        return true;
    TDestinationFields f = Fields();
    // Works on a copy: FOriginalRecord is replaced only once the row is stored, or in the unstored
    // edit case below.
    TOriginalRecord original = FOriginalRecord;
    TPathRecord& path = Model::CurrentPath();
    const bool inserting = FEditMode == emNew || FEditMode == emImport;
    // A new destination never takes an identity another one holds (that of
    // a file taken over, say): it gets one of its own.
    if (inserting && !original.UnickID.isEmpty()) {
        // An identity check that fails on the database stops the whole save, with nothing written.
        try {
            if (IsIdentityHeld(TMainDM::RequireUserDB(), original.UnickID))
                original.UnickID.clear();
        } catch (const TSqlError& e) {
            LogFileAdd(QStringLiteral("TRecordEditorForm.SaveScript error: ") + e.Message());
            ShowErrorMessage(QStringLiteral("The destination could not be saved: %1").arg(e.Message()));
            return false;
        }
    }
    TBuiltScript built;
    // the script as the load read it, when it is still the one saved over
    std::unique_ptr<TScriptParser> read = std::move(FReadScript);
    if (read && FReadScriptText != path.Command)
        read.reset();
    FReadScriptText.clear();
    try {
        const QString today = PasscodeTodayText();
        // The same day text is used for the whole build; which builder runs depends on whether the
        // read parser survived.
        built = read ? BuildDestinationScriptOverRead(f, original, std::move(read), today)
                     : BuildDestinationScript(f, original, path.Command, today);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordEditorForm.SaveScript error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The destination could not be saved: its steps cannot be read."));
        return false;
    }
    // the placeholders are in the fields now, as stored
    SetRowEditText(FieldEdit(fePass), f.Pass);
    SetRowEditText(FieldEdit(feUserName), f.UserName);
    FStartRecordName = f.Name;
    // The path takes the built group before storing, even when the store then fails.
    path.GroupID = built.GroupId;

    TDestinationRow row;
    row.Name = f.Name;
    row.Comment = f.Contact.Comment;
    row.Script = built.Text;
    row.GroupId = built.GroupId;
    row.Pos = built.Pos;
    row.UnickID = built.UnickID;
    row.IsManual = path.IsManual;
    row.IsDefault = built.IsDefault;
    // An edit of a path without a stored row (negative id) has nothing to update: only the record
    // and the snapshot are taken over, and nothing is written to the database, the groups or the
    // sync part.
    if (!inserting && path.Id < 0) {
        FOriginalRecord = original;
        FStoredState = StateItems();
        return true;
    }
    double now = 0;
    try {
        TSqliteConnection& db = TMainDM::RequireUserDB();
        // never at or before the export point, or the change would not be sent
        now = ChangeStamp::Now(db);
        if (inserting) {
            // The insert gives the new row's id; switching to edit mode makes the next save an
            // update of that row instead of a second insert.
            path.Id = InsertDestination(db, row, now);
            path.IsNew = false;
            path.UnickID = built.UnickID;
            SetEditMode(emEdit);
        } else if (!UpdateDestination(db, path.Id, row, now)) {
            LogFileAdd(QStringLiteral("TRecordEditorForm.SaveScript: destination %1 is no longer stored").arg(path.Id));
            ShowErrorMessage(QStringLiteral("The destination was not saved: it is no longer in the vault."));
            return false;
        }
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TRecordEditorForm.SaveScript error: ") + e.Message());
        ShowErrorMessage(QStringLiteral("The destination could not be saved: %1").arg(e.Message()));
        return false;
    }
    // The path now mirrors the stored row, so a later save compares against this command text.
    path.Command = built.Text;
    path.Comment = row.Comment;
    path.Name = row.Name;
    path.Pos = row.Pos;
    path.IsDefault = row.IsDefault;
    original.TakeFields(f);
    original.Title = f.Name;
    original.IqueMode = IqueModes::FromOrdinal(f.IqueModeTag);
    original.IsDefault = f.IsDefault;
    original.GroupID = built.GroupId;
    FOriginalRecord = original;
    SetEditorFont();

    // Placing the destination in its group cannot undo the save: a failure here is only logged.
    try {
        const int index = Model::GroupManager().IndexOfId(built.GroupId);
        // A group the manager does not hold gets no placement; the row is stored all the same.
        if (index >= 0) {
            TShortRecItem item;
            item.Id = path.Id;
            item.Pos_ = built.Pos;
            item.LastUpdated = now;
            item.IsDefault = built.IsDefault;
            Model::GroupManager().Insert(index, built.Pos, item);
        }
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordEditorForm.SaveScript placement error: ") + QString::fromUtf8(e.what()));
    }
    CreateSyncDB(); // shows its own failure; the destination is stored in any case
    // The snapshot is retaken last, after the fields changed above, so the saved state counts as
    // unchanged.
    FStoredState = StateItems();
    return true;
}

} // namespace qm
