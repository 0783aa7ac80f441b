#pragma once
#include "core/text/SecretClipboard.h"
#include "core/ui/BaseForm.h"
#include "records/editor/DestinationFields.h"
#include "records/main/RecordEditorSeam.h"

#include <QHash>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace qm {

class TDropList;
class TEditorRow;
class TNameHintOverlay;
class TRecordEditor1Form;
class TScriptParser;
class TToolTile;
class TTouchRouter;
class TClickArea;

// The destination editor: the modal window in which the user creates a
// destination or changes one. It shows Model::CurrentPath() (its script in
// clear), loads it with ParseScript and stores it with SaveScript, which
// runs only from the save question (CheckSavingScriptBeforeDoThis) that
// guards every way of leaving. The loading and saving themselves are
// LoadDestination and BuildDestinationScript (DestinationScript.h), the
// rows InsertDestination and UpdateDestination (DestinationStore.h); the
// window keeps their values in its fields.
//
// Rows: name, primary address (always), then either the credential rows
// (user name, e-mail, telephone, password, tertiary ID) or the address rows
// (mobile address, second address, linked application, tertiary address,
// tertiary field); the expand button swaps them. Below: the mode bar
// (challenge mode, password renewal, auto sign-in, export, contact page,
// delete, import), the navigation row (Browser, Places, Personal, ID/Cards)
// and Undo and Save.
//
// The contact page (TRecordEditor1Form) is made with the window and freed
// with it. UI thread only.
class TRecordEditorForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TRecordEditorForm(QWidget* parent = nullptr);
    ~TRecordEditorForm() override;

    // The editor while one exists.
    static TRecordEditorForm* Instance();

    // ---- loading, saving, the save question ---------------------------------------------
    // Loads Model::CurrentPath() into the window. False (the reason logged)
    // when its script cannot be read; the fields keep what they held then.
    bool ParseScript();
    // Stores the window into RECORDS (insert or update by the edit mode),
    // places the destination in its group, writes a sync part and retakes
    // the snapshot. A failing insert or update is shown, and nothing else
    // happens: false.
    bool SaveScript();
    // The save question before an action (nullptr: none): unchanged runs the
    // action; otherwise ask "Save Changes?" (or, without ask, take Yes): Yes
    // checks the name and saves, then runs the action; a refused name or a
    // failed save stops both; any other answer runs the action unsaved.
    void CheckSavingScriptBeforeDoThis(bool ask, const std::function<void()>& doThis);
    QString GetState() const;
    bool WasChanges() const;
    QString StoredState() const;
    void TakeStateSnapshot() { FStoredState = StateItems(); }

    TEditMode EditMode() const { return FEditMode; }
    void SetEditMode(TEditMode mode);
    bool IsAfterImport() const { return FIsAfterImport; }
    void SetIsAfterImport(bool value) { FIsAfterImport = value; }
    QString StartRecordName() const { return FStartRecordName; }
    void SetStartRecordName(const QString& value) { FStartRecordName = value; }
    bool ExecuteDestination = false; // open the destination when the window is shown
    bool NeedBrowserNewTask = false; // kept for the caller; the editor reads nothing of it
    QString AndroidApp;              // the linked application's identifier as last loaded

    // All values of the fields at once.
    TDestinationFields Fields() const;
    void SetFields(const TDestinationFields& f);
    TOriginalRecord& OriginalRecord() { return FOriginalRecord; }

    // ---- group, position, challenge mode, password --------------------------------------
    void SetGroupID(int id);
    int GroupTag() const { return FGroupTag; }
    void SetGroupTag(int id); // the group only, with its label
    QString GroupName(int id) const;
    int PosValue() const;
    void SetPosValue(int value);
    void SetHidePass(bool value);
    bool GetHidePass() const { return FHidePass; }
    void HidePassRectangleClick();
    void PassEditRectangleClick();     // generates a password by the recipe
    void UserNameEditRectangleClick(); // generates a user name
    void UpdPassRectangleClick();      // the password renewal dialog
    void IqueModeRectangleClick();     // the challenge-mode picker
    QString LastPassPattern() const { return FLastPassPattern; }

    // ---- defaults, name check, addresses, pickers, browser ----------------------------
    // The name field's defaults; fromField: the name field lost the focus
    // (an empty name then changes nothing).
    void NameEditExit(bool fromField);
    bool IsDestinationNameUnique(bool needShowHint);
    void UrlBtnClick();
    void UrlEditExit();
    void EmailEditRectangleClick();
    void EmailsCBChange(int index);
    void PhoneEditRectangleClick();
    void PhoneCBChange(int index);
    void PasteUrlFromClipboard(QLineEdit* edit);
    void BrowserRectangleClick();

    // ---- field behaviour, login type, navigation ----------------------------------------
    void SetUserEmailState(TLoginType loginType);
    TLoginType LoginType() const { return FLoginType; }
    void DialogChangeUserEmailState(TLoginType loginType);
    void SetAutoLogin(bool value);
    bool AutoLogin() const { return FAutoLogin; }
    void AutoBtnClick() { SetAutoLogin(!FAutoLogin); }
    void SetEditorFont();
    void Zing(const QString& text);
    void UrlExpandButtonClick();
    bool AddressRowsShown() const;
    void DestinationRectangleClick();
    void PersonalRectangleClick();
    void CardsRectangleClick();
    void Page2BtnClick();
    void HelpImageClick();
    void SecondUrlBtnClick();
    void ExportBtnClick();
    void ImportBtnClick();
    // A click on the page at this point of the scroll content (the click routing).
    void ClickAt(const QPoint& contentPoint);
    // Copies a field's text as a double click on it does.
    void CopyFieldText(QLineEdit* edit);

    // ---- leaving -------------------------------------------------------------------------
    void NavLeftLayoutClick(); // the back arrow and Save
    void TopBGImageClick();    // the top picture, the back key, Escape, closing
    void UndoBtnClick();
    // Closes with mrOk and, while the main window asks for it, goes back to
    // its menu window.
    void LeaveToMainWindow();
    void DeleteBtn1Click();
    // Shows the window again after a sub-window (cancels a pending hide).
    void ComeBack();

    // ---- the name hint ------------------------------------------------------------------
    void ShowHint();
    TNameHintOverlay* HintOverlay() const { return FHint; }

    // ---- what the window asks and shows over itself ---------------------------------------
    // Asks a question ("Save Changes?", the delete and auto sign-in
    // questions); 6 is Yes. Tests replace it; default: the shared question
    // window, the editor hidden meanwhile.
    static std::function<int(QWidget*, const QString&)> Ask;
    // Shows another window modally (the delete question, renewal, challenge
    // mode, secondary page, personal information, cards) and gives its
    // result. Tests replace it; default: exec().
    static std::function<int(QDialog*)> RunModal;

    // ---- controls ------------------------------------------------------------------------
    QLineEdit* Edit(const QString& name) const; // NameEdit, UrlEdit, ..., SecondUserEdit, POBoxEdit, ...
    QLineEdit* Edit(QLatin1StringView name) const; // the same without making a text of the name
    TEditorRow* Row(const QString& name) const; // NameRectangle, UrlRectangle, ...
    TToolTile* Tile(const QString& name) const; // the mode bar's buttons
    TClickArea* Button(const QString& name) const;
    QLabel* IqueModeLabel() const { return FIqueModeLabel; }
    QLabel* GroupLabel() const { return FGroupLabel; }
    QLabel* UpdPassLabel() const { return FUpdPassLabel; }
    QCheckBox* IsDefaultCB() const { return FIsDefaultCB; }
    QSpinBox* PosSB() const { return FPosSB; }
    TDropList* EmailsCB() const { return FEmailsCB; }
    TDropList* PhoneCB() const { return FPhoneCB; }
    TRecordEditor1Form* ContactPage() const;
    QScrollArea* ScrollBox() const { return FScroll; }
    QWidget* Content() const { return FContent; }
    bool IsProtected() const { return FProtected; }
    IUiTimer& CapitalizeTimer() const { return *FCapitalizeTimer; }

protected:
    void FormShow() override;
    void FormHide() override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPage();
    TEditorRow* AddRow(QWidget* parent, const QString& rowName, const QString& editName, const QString& caption);
    void UpdateModeButtons();
    void ClearFocus();
    void FocusField(QWidget* field);
    bool IsDefaultDestination() const;
    void ApplyProtection(bool locked);
    void ShowIqueMode(int tag);
    void LoadPassPattern();
    void PasswordFirstLetterRule();
    void LowerFirstLetter(QLineEdit* edit);
    void ShowSubWindow(QDialog* dialog, const std::function<void(int)>& after);
    QRect NameRowInWindow() const;
    QStringList StateItems() const;

    // The line edits of the destination's own fields, found once the page
    // is built: a load and a save read and set every one of them.
    enum TFieldEdit {
        feName, feUrl, feMobiUrl, feSecondUrl, feTertiaryUrl, feTertiaryField, feUserName, feSecondUser, feEmail,
        fePhone, fePass, feTertiaryId, feAppLabel, fePOBox, fePOCity, fePOState, fePOZip, feCount
    };
    void FindFieldEdits();
    QLineEdit* FieldEdit(TFieldEdit field) const { return FFieldEdits[field]; }

    TEditMode FEditMode = emNew;
    QPointer<QWidget> FFocusedControl;
    QString FFocusedControlText;
    QString FLastPassPattern;
    TLoginType FLoginType = ltDefault;
    bool FAutoLogin = false;
    bool FHidePass = false;
    // What the controls show of those two (-1 before they show either): a
    // load sets both, and sets the controls only when the state changes.
    int FAutoLoginShown = -1;
    int FHidePassShown = -1;
    QString FStartRecordName;
    // The snapshot's items (GetState is their comma text): kept and compared
    // as they are, which tells the same, without making the text each time.
    QStringList FStoredState;
    bool FIsAfterImport = false;
    bool FProtected = false;
    bool FHintShownOnce = false; // Hint1Rec's tag
    int FGroupTag = 0;
    int FIqueModeTag = 0; // the challenge mode shown in IqueModeLabel (TIqueMode), set in the constructor
    int FPassTag = 0; // the password's length at the last typed key
    int FCapitalizeTag = 0;
    TOriginalRecord FOriginalRecord;
    // The script the last load read, as read, and its text: the save that
    // follows takes it over instead of reading the same text again.
    std::unique_ptr<TScriptParser> FReadScript;
    QString FReadScriptText;
    TSecretClipboard FSecretClipboard;

    QScrollArea* FScroll = nullptr;
    QWidget* FContent = nullptr;
    TTouchRouter* FRouter = nullptr;
    QList<TEditorRow*> FRows;
    std::array<QLineEdit*, feCount> FFieldEdits{};
    // Controls a load and a save set, kept as they are made (their names
    // stay for Row, Tile and Button)
    TEditorRow* FUserRow = nullptr;
    TEditorRow* FEmailRow = nullptr;
    TEditorRow* FPhoneRow = nullptr;
    TClickArea* FGenerateButton = nullptr; // PassEditRectangle
    TClickArea* FHidePassButton = nullptr;
    TToolTile* FIqueModeTile = nullptr;
    TToolTile* FRenewTile = nullptr; // UpdPassEditRectangle
    TToolTile* FAutoTile = nullptr;
    TToolTile* FExportTile = nullptr;
    TToolTile* FDeleteTile = nullptr;
    TToolTile* FImportTile = nullptr;
    QLabel* FIqueModeLabel = nullptr;
    QLabel* FGroupLabel = nullptr;
    QLabel* FUpdPassLabel = nullptr;
    QCheckBox* FIsDefaultCB = nullptr;
    QSpinBox* FPosSB = nullptr;
    QWidget* FHiddenLayout = nullptr;
    TDropList* FEmailsCB = nullptr;
    TDropList* FPhoneCB = nullptr;
    TNameHintOverlay* FHint = nullptr;
    QPointer<TRecordEditor1Form> FContactPage;
    std::unique_ptr<IUiTimer> FCapitalizeTimer;
    // Tiles and buttons found by name, kept: every load and save asks for
    // them, and a search goes through every control of the window.
    mutable QHash<QString, QPointer<QObject>> FFoundControls;
    template <class T>
    T FoundControl(const QString& name) const;
};

} // namespace qm
