// The destination editor's values behind their rows: the group, position,
// challenge mode and password (with its renewal), the defaults of an empty
// name, the name check, the addresses and the e-mail and telephone pickers.
#include "records/editor/RecordEditorForm.h"

#include "challenge/settings/IqueMode.h"
#include "challenge/settings/IqueModeForm.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/text/ClipboardService.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/editor/DestinationDefaults.h"
#include "records/editor/DestinationScript.h"
#include "records/editor/DestinationStore.h"
#include "records/editor/EditorWidgets.h"
#include "records/editor/NameHintOverlay.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/passwords/PasscodeForm.h"
#include "records/passwords/PasscodeState.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRecipe.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace qm {

namespace {

// Null when there is no data module or its user database is closed; callers then skip reading and
// remembering contacts.
TSqliteConnection* UserDb()
{
    TMainDM* dm = TMainDM::Instance();
    return dm && dm->UserDB().IsOpen() ? &dm->UserDB() : nullptr;
}

} // namespace

// ---- group, position, mode, password ---------------------------------------------------------------

QString TRecordEditorForm::GroupName(int id) const
{
    // Group 0 shows as "Popular"; a positive id shows its stored name when the manager has one
    // that is not empty, otherwise its number; a negative id always shows its number, -2 as "-2".
    QString name = id == 0 ? QStringLiteral("Popular") : QString::number(id);
    if (id > 0) {
        TGroupsManager& groups = Model::GroupManager();
        const int index = groups.IndexOfId(id);
        if (index >= 0) {
            const QString stored = groups.GetGroups(index).name;
            if (!stored.isEmpty())
                name = stored;
        }
    }
    return name;
}

void TRecordEditorForm::SetGroupTag(int id)
{
    // The label joins name and position: group 5 stored as "Work" at position 3 reads "Work - 3".
    FGroupTag = EditorGroupId(id);
    FGroupLabel->setText(GroupName(FGroupTag) + QStringLiteral(" - ") + QString::number(FPosSB->value()));
}

void TRecordEditorForm::SetGroupID(int id) { SetGroupTag(id); }

int TRecordEditorForm::PosValue() const { return FPosSB->value(); }

void TRecordEditorForm::SetPosValue(int value)
{
    // The group is set again only to rewrite the label with the new position.
    FPosSB->setValue(value);
    SetGroupTag(FGroupTag);
}

void TRecordEditorForm::ShowIqueMode(int tag)
{
    FIqueModeTag = tag;
    // An empty editor name keeps the label's previous text; the tile's caption copies the label
    // either way.
    const QString name = IqueModes::EditorName(TIqueMode(tag));
    if (!name.isEmpty())
        FIqueModeLabel->setText(name);
    FIqueModeTile->SetCaption(FIqueModeLabel->text());
}

void TRecordEditorForm::SetHidePass(bool value)
{
    FHidePass = value;
    // FHidePassShown starts at -1, so the first call always sets the controls; later calls with
    // the same value stop here.
    if (FHidePassShown == int(value))
        return;
    FHidePassShown = int(value);
    FGenerateButton->setEnabled(!value);
    // The generate button is hidden whichever way the password is shown; only its enabled state
    // follows the value.
    FGenerateButton->hide();
    FHidePassButton->SetPicture(UiPicture(value ? QStringLiteral("eye-off.svg") : QStringLiteral("eye.svg"), QSize(20, 20)));
    FRenewTile->setVisible(!value);
    FRenewTile->setEnabled(!value);
    FieldEdit(fePass)->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

void TRecordEditorForm::HidePassRectangleClick() { SetHidePass(!GetHidePass()); }

void TRecordEditorForm::LoadPassPattern()
{
    // The recipe is read once and kept until a renewal clears it.
    if (FLastPassPattern.isEmpty())
        FLastPassPattern = PasswordRecipe::Load();
}

void TRecordEditorForm::PassEditRectangleClick()
{
    QLineEdit* pass = Edit(QStringLiteral("PassEdit"));
    if (pass->isReadOnly())
        return;
    LoadPassPattern();
    QString error;
    // A recipe error is only logged; the field still takes whatever Generate returned.
    pass->setText(PasswordRecipe::Generate(FLastPassPattern, &error));
    if (!error.isEmpty())
        LogFileAdd(QStringLiteral("TRecordEditorForm.PassEditRectangleClick: ") + error);
}

void TRecordEditorForm::UserNameEditRectangleClick()
{
    QLineEdit* user = Edit(QStringLiteral("UserNameEdit"));
    if (user->isReadOnly())
        return;
    TClickArea* button = Button(QStringLiteral("UserNameEditRectangle"));
    // The button is disabled while the name is generated and enabled again after it.
    button->setEnabled(false);
    user->setText(GenerateUserName());
    button->setEnabled(true);
}

void TRecordEditorForm::UpdPassRectangleClick()
{
    HideKeyboard();
    LoadPassPattern();
    auto* form = new TPasscodeForm;
    const int pattern = PasswordRecipe::PatternButton(FLastPassPattern);
    if (IsPatternNumber(pattern))
        form->SetLastPassPatternButtonNumber(pattern);
    const QString today = PasscodeTodayText();
    form->NameLabel()->setText(Edit(QStringLiteral("NameEdit"))->text());
    form->PassEdit()->setText(Edit(QStringLiteral("PassEdit"))->text());
    // An empty stored creation date shows as today, and so does an empty previous date.
    form->PassLabel()->setText(FOriginalRecord.DateCreated.isEmpty() ? today : FOriginalRecord.DateCreated);
    form->PrevPassEdit()->setText(FOriginalRecord.LastPwd);
    form->PrevPassLabel()->setText(FOriginalRecord.LastDateCreated.isEmpty() ? today : FOriginalRecord.LastDateCreated);
    form->SetPwdOptions(FOriginalRecord.PwdOptions);
    form->SetExpiredData(FOriginalRecord.ExpiredData);
    form->Prepare();
    ShowSubWindow(form, [this, form, today](int result) {
        // Only an accepted dialog changes anything; its options and expiry data are taken over
        // even when no new password is suggested.
        if (result != mrOk)
            return;
        FOriginalRecord.PwdOptions = form->PwdOptions();
        FOriginalRecord.ExpiredData = form->ExpiredData();
        const QString suggested = form->SuggestedEdit()->text();
        // Only a suggested password rotates: the current one becomes the previous one, with the
        // day it was set, or today when none was stored.
        if (!suggested.isEmpty()) {
            QLineEdit* pass = Edit(QStringLiteral("PassEdit"));
            FOriginalRecord.LastPwd = pass->text();
            // the dates move with the passwords: the old one keeps the day it
            // was set, the new one is set today
            FOriginalRecord.LastDateCreated = FOriginalRecord.DateCreated.isEmpty() ? today : FOriginalRecord.DateCreated;
            FOriginalRecord.DateCreated = today;
            pass->setText(suggested);
            // Clearing the recipe makes the next generation read it anew.
            FLastPassPattern.clear();
        }
        // Saves at once without asking, if anything changed; the name check can still refuse it.
        CheckSavingScriptBeforeDoThis(false, {});
    });
}

void TRecordEditorForm::IqueModeRectangleClick()
{
    auto* picker = new TIqueModeForm;
    picker->SetMode(TIqueMode(FIqueModeTag));
    ShowSubWindow(picker, [this, picker](int result) {
        if (result != mrOk)
            return;
        // The picked mode goes through ShowIqueMode, so an unnamed mode keeps the label's previous
        // text.
        ShowIqueMode(int(picker->GetMode()));
    });
}

// ---- defaults, name check, addresses, pickers ----------------------------------------------------------

void TRecordEditorForm::NameEditExit(bool fromField)
{
    SetEditorFont();
    if (fromField)
        Row(QStringLiteral("NameRectangle"))->SetClickable(false);
    const QString name = Edit(QStringLiteral("NameEdit"))->text();
    // Only a focus loss with an empty name stops here; a call from UrlBtnClick goes on, and still
    // fills the user name and password.
    if (name.isEmpty() && fromField)
        return;
    QLineEdit* url = Edit(QStringLiteral("UrlEdit"));
    // The addresses are derived only from a name that is not empty, and only into empty fields.
    if (url->text().isEmpty() && !name.isEmpty())
        url->setText(AddressFromName(name));
    QLineEdit* mobi = Edit(QStringLiteral("MobiUrlEdit"));
    if (mobi->text().isEmpty() && !name.isEmpty())
        mobi->setText(AddressFromName(name));
    if (Edit(QStringLiteral("UserNameEdit"))->text().isEmpty())
        UserNameEditRectangleClick();
    if (Edit(QStringLiteral("PassEdit"))->text().isEmpty())
        PassEditRectangleClick();
    QLineEdit* email = Edit(QStringLiteral("EmailEdit"));
    QLineEdit* phone = Edit(QStringLiteral("PhoneEdit"));
    // With both e-mail and telephone filled, the database is not opened at all.
    if (!email->text().isEmpty() && !phone->text().isEmpty())
        return;
    TSqliteConnection* db = UserDb();
    if (!db)
        return;
    const TOwnContacts own = ReadOwnContacts(*db);
    if (email->text().isEmpty()) {
        // A remembered value that should be forgotten is cleared by remembering an empty one.
        const TRememberedPick pick = PickRemembered(own.Emails, own.LastEmail);
        if (!pick.Value.isEmpty())
            email->setText(pick.Value);
        if (pick.ForgetLast)
            RememberEmail(*db, QString());
    }
    if (phone->text().isEmpty()) {
        const TRememberedPick pick = PickRemembered(own.Phones, own.LastTel);
        if (!pick.Value.isEmpty())
            phone->setText(pick.Value);
        if (pick.ForgetLast)
            RememberTel(*db, QString());
    }
}

bool TRecordEditorForm::IsDestinationNameUnique(bool needShowHint)
{
    QLineEdit* nameEdit = Edit(QStringLiteral("NameEdit"));
    TNameCheck check;
    try {
        // Only an edited destination excludes its own row from the check; a new one is checked
        // against every stored name.
        const int ownId = FEditMode == emEdit ? Model::CurrentPath().Id : -1;
        check = CheckDestinationName(TMainDM::RequireUserDB(), nameEdit->text(), FStartRecordName, ownId);
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TRecordEditorForm.IsDestinationNameUnique error: ") + e.Message());
        ShowErrorMessage(QStringLiteral("The destination could not be saved: %1").arg(e.Message()));
        return false;
    }
    switch (check.Verdict) {
    case nvFree: return true;
    case nvEmpty: FHint->SetMessage(TNameHintOverlay::NameMissingText()); break;
    case nvTaken:
        FHint->SetMessage(TNameHintOverlay::NameTakenText());
        // A taken name is replaced by the suggestion on both pages, so accepting it needs no more
        // typing.
        nameEdit->setText(check.Suggestion);
        if (FContactPage)
            FContactPage->Field(QStringLiteral("NameEdit"))->setText(check.Suggestion);
        break;
    }
    if (needShowHint)
        ShowHint();
    return false;
}

void TRecordEditorForm::UrlBtnClick()
{
    QLineEdit* url = Edit(QStringLiteral("UrlEdit"));
    // When the address already has the focus, only the defaults are filled and the focus stays
    // where it is.
    if (url->hasFocus()) {
        NameEditExit(false);
        return;
    }
    NameEditExit(false);
    // A default destination fills the defaults but never moves the focus to its address.
    if (IsDefaultDestination())
        return;
    FocusField(url);
}

void TRecordEditorForm::UrlEditExit()
{
    SetEditorFont();
    Row(QStringLiteral("UrlRectangle"))->SetClickable(false);
    QLineEdit* url = Edit(QStringLiteral("UrlEdit"));
    const QString lower = url->text().toLower();
    // The address is lower-cased, and set only when that changes it, so an address already in
    // lower case is not written again.
    if (!url->text().isEmpty() && url->text() != lower)
        url->setText(lower);
}

void TRecordEditorForm::EmailEditRectangleClick()
{
    TSqliteConnection* db = UserDb();
    // Without an open database the list is shown empty.
    FEmailsCB->SetItems(db ? ReadOwnContacts(*db).Emails : QStringList());
    FPhoneCB->hide();
    FEmailsCB->ShowUnder(Row(QStringLiteral("EmailRectangle")));
}

void TRecordEditorForm::EmailsCBChange(int index)
{
    QLineEdit* email = Edit(QStringLiteral("EmailEdit"));
    const QStringList items = FEmailsCB->Items();
    // A read-only field or an index outside the list changes nothing, and nothing is remembered.
    if (email->isReadOnly() || items.isEmpty() || index < 0 || index >= items.size())
        return;
    email->setText(items.at(index));
    // The chosen e-mail is remembered only when the database is open.
    if (TSqliteConnection* db = UserDb())
        RememberEmail(*db, email->text());
}

void TRecordEditorForm::PhoneEditRectangleClick()
{
    TSqliteConnection* db = UserDb();
    FPhoneCB->SetItems(db ? ReadOwnContacts(*db).Phones : QStringList());
    FEmailsCB->hide();
    FPhoneCB->ShowUnder(Row(QStringLiteral("PhoneRectangle")));
}

void TRecordEditorForm::PhoneCBChange(int index)
{
    QLineEdit* phone = Edit(QStringLiteral("PhoneEdit"));
    const QStringList items = FPhoneCB->Items();
    if (phone->isReadOnly() || items.isEmpty() || index < 0 || index >= items.size())
        return;
    phone->setText(items.at(index));
    // The chosen telephone is remembered only when the database is open.
    if (TSqliteConnection* db = UserDb())
        RememberTel(*db, phone->text());
}

void TRecordEditorForm::PasteUrlFromClipboard(QLineEdit* edit)
{
    // Pastes only into an editable field and only when a clipboard service exists and holds text;
    // a thrown error is logged and the font is still set.
    try {
        if (edit && !edit->isReadOnly())
            if (TClipboardService* clipboard = ClipboardSvc())
                if (clipboard->HasText())
                    edit->setText(clipboard->Text());
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("PasteFromClipboard Error:") + QString::fromUtf8(e.what()));
    }
    SetEditorFont();
}

} // namespace qm
