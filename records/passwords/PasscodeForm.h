#pragma once
#include "core/ui/BaseForm.h"
#include "records/passwords/PasscodeState.h"

#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qm {

class TPassPatternForm;
class TPasscodeRow;
class TRoundButton;
class TTickSwitch;

// The password dialog of one destination: generate a new password (by the
// last pattern, a chosen pattern or the rules of the switches), choose how
// often it is to be renewed, save. The logic is TPasscodeState's; this
// window shows it.
//
// The caller (the destination editor): creates the window, sets
// SetLastPassPatternButtonNumber (1 .. 5 when the stored recipe starts with
// that digit), fills NameLabel, PassEdit, PassLabel, PrevPassEdit,
// PrevPassLabel, calls SetPwdOptions and SetExpiredData, then Prepare, and
// shows it modally. On result 1 it takes PwdOptions(), ExpiredData() (a day
// number with ".", empty: never expires) and, when not empty, the text of
// SuggestedEdit as the new password; result 2 changes nothing. The caller
// frees the window. Save also writes the password recipe into OPTIONS.
class TPasscodeForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TPasscodeForm(QWidget* parent = nullptr);

    TPasscodeState& State() { return FState; }
    void SetPwdOptions(const QString& value) { FState.SetPwdOptions(value); }
    QString PwdOptions() const { return FState.PwdOptions(); }
    void SetExpiredData(const QString& value) { FState.SetExpiredData(value); }
    QString ExpiredData() const { return FState.ExpiredData(); }
    void SetLastPassPatternButtonNumber(int value) { FState.SetLastPassPatternButtonNumber(value); }

    // Loads the options into the switches and the period (see
    // TPasscodeState::Prepare) and shows them.
    void Prepare();

    // The switches, shown at once.
    void SetCount(int value);
    void SetCyfer(bool value);
    void SetUseSymbol(bool value);
    void SetUserCase(bool value);
    void SetUpperCase(bool value);
    void SetLowerCase(bool value);
    void UpdateFields(); // the period text and expiry date

    // The buttons and rows, as a click on them does.
    void UpdPassRectangleClick();   // generate
    void PatternRowClick();         // opens the pattern window
    void RefreshRowClick();         // opens the period list
    void LengthRowClick();          // opens the length list
    void LettersArrowClick();       // letters rows <-> numbers rows
    void SaveBtnClick();
    void HelpImageClick();

    // Runs the pattern window modally (tests replace it; default: shows the
    // window); gives its result.
    static std::function<int(TPassPatternForm*)> RunPatternForm;
    // The question "Save Changes in Passcode?" (tests replace it; default:
    // the shared question window); gives 6 for Yes.
    static std::function<int(QWidget*, const QString&)> AskSaveChanges;

    QLabel* NameLabel() const { return FNameLabel; }
    QLineEdit* PassEdit() const { return FPassEdit; }
    QLabel* PassLabel() const { return FPassLabel; }
    QLineEdit* PrevPassEdit() const { return FPrevPassEdit; }
    QLabel* PrevPassLabel() const { return FPrevPassLabel; }
    QLineEdit* SuggestedEdit() const { return FSuggestedEdit; }
    QLabel* SuggestedLabel() const { return FSuggestedLabel; }
    QLineEdit* RefreshEdit() const { return FRefreshEdit; }
    QListWidget* PassCB() const { return FPassCB; }
    QListWidget* LengthList() const { return FLengthList; }
    QLabel* LengthBox() const { return FLengthBox; }
    QLabel* PatternValue() const { return FPatternValue; }
    TPasscodeRow* Row(const QString& name) const;
    TTickSwitch* Switch(const QString& name) const;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void SyncFromState(); // the whole window from the state
    void ShowRowsGroup();
    void ShowList(QListWidget* list, QWidget* anchor);
    void PlaceList(QListWidget* list);
    void HideLists();
    void TakeFieldTexts(); // the caller's field texts into the state

    TPasscodeState FState;
    QLabel* FNameLabel = nullptr;
    QLineEdit* FPassEdit = nullptr;
    QLabel* FPassLabel = nullptr;
    QLineEdit* FPrevPassEdit = nullptr;
    QLabel* FPrevPassLabel = nullptr;
    QLineEdit* FSuggestedEdit = nullptr;
    QLabel* FSuggestedLabel = nullptr;
    QLineEdit* FRefreshEdit = nullptr;
    QLabel* FPatternValue = nullptr;
    QLabel* FLengthBox = nullptr;
    QLabel* FLettersArrow = nullptr;
    QListWidget* FPassCB = nullptr;
    QListWidget* FLengthList = nullptr;
    QWidget* FPage = nullptr;
};

extern QPointer<TPasscodeForm> PasscodeForm;

} // namespace qm
