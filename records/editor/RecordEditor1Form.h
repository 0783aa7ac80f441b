#pragma once
#include "core/ui/BaseForm.h"
#include "core/ui/NoteEdit.h"
#include "records/editor/DestinationFields.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace qm {

class TDropList;
class TEditorRow;
class TRecordEditorForm;
class TTouchRouter;

// The destination editor's contact page: a contact person of the
// destination (names, postal address, e-mail, three telephone numbers),
// its note, and its group and position. The page keeps no data of its own
// and writes nothing: the editor fills it when it loads a destination and
// reads it when it saves. Leaving the page with changes asks "Save Changes
// in Personal Information?": Yes has the editor save the destination, any
// other answer puts the values back as they were when the editor showed
// the page (a lock in between changes neither).
// The group chosen here takes effect at once and is not put back.
//
// Made by the editor and freed with it; shown (not modally) while the
// editor hides itself.
class TRecordEditor1Form : public TBaseForm {
    Q_OBJECT
public:
    explicit TRecordEditor1Form(TRecordEditorForm* editor);
    ~TRecordEditor1Form() override;

    TContactFields Contact() const;
    void SetContact(const TContactFields& contact);

    // The 15 lines of the change test: the texts of the name, e-mail, first
    // name, address, city, mobile, middle initial, last name, state, zip,
    // note, gender, work and home fields, then the editor's position.
    QStringList GetState() const;
    void RestoreState();
    bool WasChanges() const;

    // Leaves the page (the back arrow, the top picture, Save and Undo alike).
    void TopBGImageClick();
    void AssignPosLayoutClick(); // opens the group list
    void GroupsCBChange(int index);
    void PosRectangleClick(); // opens the position list
    void PosCBChange(int index);
    void GenderClick(); // opens the gender list
    void HelpImageClick();
    // What a click on the page at this point of its content does.
    void ClickAt(const QPoint& contentPoint);

    QLineEdit* Field(const QString& name) const; // FirstNameEdit, ..., NameEdit
    TNoteEdit* CommentMemo() const { return FComment; }
    QLabel* GroupLabel() const { return FGroupLabel; }
    QLabel* PosLabel() const { return FPosLabel; }
    TDropList* GroupsCB() const { return FGroupsCB; }
    TDropList* PosCB() const { return FPosCB; }
    TDropList* GenderCB() const { return FGenderCB; }
    QWidget* Content() const { return FContent; }

protected:
    void FormShow() override;
    void FormHide() override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TEditorRow* AddRow(QWidget* parent, const QString& editName, const QString& caption);
    // The line edits of the contact's fields, found once they are made: a
    // load and a save read and set every one of them.
    enum TContactEdit {
        ceName, ceEmail2, ceFirstName, ceMiName, ceLastName, ceGender, ceStreet, ceCity, ceState, ceZip, ceTel,
        ceWork, ceHome, ceCount
    };
    void FindContactEdits();
    void FocusField(QWidget* field);
    void UpdateGroupLabels();
    void CopyOnDoubleClick(const QString& text);

    QPointer<TRecordEditorForm> FEditor;
    QStringList FStoredState;
    bool FHasState = false;
    // Shown by the editor and not left since (a lock hides it meanwhile and
    // shows it again): the snapshot is kept.
    bool FOpen = false;
    QScrollArea* FScroll = nullptr;
    QWidget* FContent = nullptr;
    TTouchRouter* FRouter = nullptr;
    QList<TEditorRow*> FRows;
    QHash<QString, QLineEdit*> FFields; // the rows' line edits by name
    std::array<QLineEdit*, ceCount> FContactEdits{};
    QList<QLineEdit*> FStateEdits; // the snapshot's fields in order; none for the comment
    TNoteEdit* FComment = nullptr;
    QLabel* FNotesLabel = nullptr;
    QLabel* FGroupLabel = nullptr;
    QLabel* FPosLabel = nullptr;
    QWidget* FGroupRectangle = nullptr;
    QWidget* FPosRectangle = nullptr;
    TDropList* FGroupsCB = nullptr;
    TDropList* FPosCB = nullptr;
    TDropList* FGenderCB = nullptr;
};

// The contact page while it exists.
extern QPointer<TRecordEditor1Form> RecordEditor1;

} // namespace qm
