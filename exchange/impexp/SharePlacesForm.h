#pragma once
#include "core/ui/BaseForm.h"
#include "core/ui/ModalResults.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QListWidget;

namespace qm {

// "Share PLACES": a reduced front end to the import/export window. It asks
// for the format, whether authentication data goes along and the function,
// then runs the import/export window's import or export on a window it
// never shows, and stays open. Each choice is a combo box that is never
// shown itself: a tap on its row drops its list down.
//
// Modal results: 1 from UndoBtn and the back arrow, 2 from the top banner,
// 11 from the right arrow.
class TSharePlacesForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TSharePlacesForm(QWidget* parent = nullptr);

    void ActionRectangleClick();
    void FormatRectCheckClick() { DropDown(0); }
    void IncludeRectCheckClick() { DropDown(1); }
    void FunctionRectCheckClick() { DropDown(2); }
    void UndoBtnClick() { done(mrOk); }
    void NavLeftLayoutClick() { done(mrOk); }
    void NavRigthLayoutClick() { done(mrContinue); }
    void TopBGImageClick() { done(mrCancel); }

    QComboBox* FormatCB() const { return FCombos[0]; }
    QComboBox* IncludeCB() const { return FCombos[1]; }
    QComboBox* FunctionCB() const { return FCombos[2]; }
    // The list that is down, if any.
    QListWidget* OpenList() const;

protected:
    void reject() override { NavLeftLayoutClick(); }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void DropDown(int which);
    void PlaceList(int which);
    void CloseLists();
    void ShowChoice(int which);

    QComboBox* FCombos[3] = {};
    QLabel* FValues[3] = {};
    QWidget* FRows[3] = {};
    QListWidget* FLists[3] = {};
};

extern QPointer<TSharePlacesForm> SharePlacesForm;

} // namespace qm
