#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace qm {

class TEditorRow;
class TTouchRouter;

// The committed value of each edit of the secondary page: a pair's Cancel
// goes back to it, its Ok moves it forward.
struct TUndoInfo {
    QString Url1;
    QString Content1;
    QString Url2;
    QString Content2;
    QString Url3;
    QString Content3;
};

// The destination editor's secondary page: three address and content pairs
// side by side, each with its own Ok (commit) and Cancel (back to the last
// commit), a paste button for the address and clear buttons. It edits
// copies: the opener fills it, calls PrepareUndo, shows it modally and on
// result 1 (the back arrow) copies the values back; result 2 (the top
// picture, the back key) discards them.
class TRecordEditor2 : public TBaseForm {
    Q_OBJECT
public:
    explicit TRecordEditor2(QWidget* parent = nullptr);
    ~TRecordEditor2() override;

    void PrepareUndo();
    const TUndoInfo& UndoInfo() const { return FUndoInfo; }
    QString AndroidApp; // the linked application's identifier, carried for the opener

    // pair = 1, 2 or 3
    void OkClick(int pair);
    void CancelClick(int pair);
    void PasteClick(int pair);
    void ClearClick(QLineEdit* edit);
    void NavLeftLayoutClick(); // keep (result 1)
    void TopBGImageClick();    // discard (result 2)
    void HelpImageClick();
    void ClickAt(const QPoint& contentPoint);

    QLabel* NameLabel() const { return FNameLabel; }
    QLineEdit* UrlEdit(int pair) const;
    QLineEdit* LoginEdit(int pair) const;
    QLabel* AppLabel() const { return FAppLabel; }
    QWidget* AppRectangle() const { return FAppRectangle; }
    QWidget* Content() const { return FContent; }

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void reject() override;

private:
    TEditorRow* AddRow(QWidget* parent, const QString& editName, const QString& caption);
    void FocusField(QWidget* field);

    TUndoInfo FUndoInfo;
    QLabel* FNameLabel = nullptr;
    QLabel* FAppLabel = nullptr;
    QWidget* FAppRectangle = nullptr;
    QWidget* FContent = nullptr;
    TTouchRouter* FRouter = nullptr;
    QList<TEditorRow*> FRows;
};

// The secondary page while it is open.
extern QPointer<TRecordEditor2> RecordEditor2;

} // namespace qm
