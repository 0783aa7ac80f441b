#pragma once
#include "core/text/SecretClipboard.h"
#include "core/ui/BaseForm.h"
#include "records/personal/PersonalInfoModel.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QDateEdit;
class QLineEdit;
class QScrollArea;

namespace qm {

class TFieldRow;
class TNavRow;

// The personal-information editor: names, postal address, date of birth,
// telephones, social security and driver's licence numbers, gender and
// e-mail addresses, kept in the vault's settings row for filling in forms.
// While stored data exists the fields are locked until the edit button is
// pressed. Leaving asks "Save Changes in Personal Information?" when
// something changed. "ID/Cards" leads to the cards behind a face challenge
// of three 4x6 grids; the typing icons type a value into another program;
// a double click copies a value (marked secret, taken off the clipboard
// after 30 s). The logic is TPersonalInfoModel's.
//
// Openers: the destination editor and the card list keep one instance in
// the global PersonalInfoEditor; the menu makes one of its own and sets
// IsStartFromSettings. Every showing loads the stored values anew.
// Results: 2 when it closes through the back arrow, Save, Undo or
// "Places"; 6 after "ID/Cards".
class TPersonalInfoEditorForm : public TBaseForm {
    Q_OBJECT
public:
    enum TField {
        pfFirstName, pfMiName, pfLastName, pfFullName, pfStreet, pfCity, pfState, pfZip, pfMobile, pfWork,
        pfHome, pfSSN, pfDrivers, pfGender, pfEmail1, pfEmail2, pfEmail3, pfEmail4, pfEmail5, pfEmail6, pfCount
    };

    explicit TPersonalInfoEditorForm(QWidget* parent = nullptr);
    ~TPersonalInfoEditorForm() override;

    TPersonalInfoModel& InfoModel() { return *FModel; }

    // Set by the menu when it opened the window; the window does not consult it.
    bool IsStartFromSettings = false;

    void LoadFromDB();
    // Saves after the question when something changed, then runs yesProc;
    // No runs noProc. A save the vault refused shows the error and runs
    // neither: the window stays open with the typed values.
    void StoreToDB(const std::function<void()>& yesProc, const std::function<void()>& noProc);
    QString GetState();
    bool WasChanges();
    bool DataEmpty();
    void SetEditorsEnabled(bool value);
    bool EditorsEnabled() const { return FModel->EditorsEnabled(); }
    void SetFullName();
    void ZINGModeOn(bool value); // kept for the callers; no effect
    void Zing(const QString& text);

    // ---- the buttons, as a click on them does --------------------------------
    void NavLeftLayoutClick();
    void SaveBtnClick();
    void UndoBtnClick();
    void DestinationRectangleClick();
    void BrowserRectangleClick();
    void CardsRectangleClick();
    void EditBtnClick();
    void ChooseGender(const QString& choice);
    // A double click on a field: its value to the clipboard.
    void CopyField(TField field);

    TFieldRow* Row(TField field) const { return FRows.at(field); }
    QLineEdit* Edit(TField field) const;
    QDateEdit* DOBEdit() const { return FDOBEdit; }
    QAbstractButton* EditBtn() const { return FEditBtn; }
    TNavRow* NavRow() const { return FNav; }

    // The save question; 6 is Yes. Tests replace it.
    static std::function<int(QWidget*, const QString&)> Ask;
    // Shows another window modally (the card list); tests replace it.
    static std::function<int(QDialog*)> RunModal;

    // Ends the showing; the next showing loads anew.
    void done(int result) override;

protected:
    void FormShow() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPage();
    void ClearFocus();
    void ShowFields();
    void TakeFields();
    void UpdateLock();
    void UpdateDateLook();
    void CardsChallenge();
    void ShowCards();
    TFieldRow* AddRow(QWidget* parent, TField field, const char* edit, const char* caption, const char* zing);

    std::unique_ptr<TPersonalInfoModel> FModel;
    std::map<TField, TFieldRow*> FRows;
    QDateEdit* FDOBEdit = nullptr;
    QAbstractButton* FEditBtn = nullptr;
    QScrollArea* FScroll = nullptr;
    TNavRow* FNav = nullptr;
    TSecretClipboard FClipboard;
    bool FFilling = false;
    bool FNeedsLoad = true; // the next showing loads (not a return after a question or the lock)
};

// The instance the editors keep between openings (set at creation, cleared
// when it goes).
extern QPointer<TPersonalInfoEditorForm> PersonalInfoEditor;

} // namespace qm
