#pragma once
#include <QAbstractButton>
#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace qm {

class TBaseForm;
class TClickArea;

// One field of the card and personal-information windows: a white rounded
// row holding a single-line edit, its caption inside the field (shown only
// while the field is empty and has no focus) and, optionally, the typing
// icon at the right ("type it into the other window").
//
// A locked row takes no focus and no typing (the windows lock their fields
// until the user asks to edit); its text can still be read and copied. The
// field holds at most RowFieldMaxLength characters and says when a paste is
// cut there (BoundRowField).
class TFieldRow : public QFrame {
    Q_OBJECT
public:
    TFieldRow(QWidget* parent, const QString& editName, const QString& caption, const QString& zingName = {});

    QLineEdit* Edit() const { return FEdit; }
    QLabel* Caption() const { return FCaption; }
    TClickArea* ZingIcon() const { return FZing; } // nullptr without one
    void SetZingVisible(bool visible);
    // Adds a control between the field and the typing icon.
    void AddControl(QWidget* control);
    void SetLocked(bool locked);
    bool IsLocked() const { return FLocked; }
    // Shows the caption exactly when the field is empty and unfocused.
    void UpdateCaption();

signals:
    void ZingClicked(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    QLineEdit* FEdit;
    QLabel* FCaption;
    TClickArea* FZing = nullptr;
    QHBoxLayout* FRow = nullptr;
    bool FLocked = false;
};

// The navigation row at the bottom of the card and personal windows: the
// entries "Browser", "Places", "ID/Cards" and "Personal", white, painted
// 0xA6CFE4 under the pointer. The entry of the window itself is drawn
// chosen (0xA6CFE4) and takes no clicks; an entry switched off is drawn
// faded.
class TNavRow : public QFrame {
    Q_OBJECT
public:
    explicit TNavRow(QWidget* parent);
    void SetCurrent(QAbstractButton* entry);
    QAbstractButton* Browser() const { return FEntries[0]; }
    QAbstractButton* Places() const { return FEntries[1]; }
    QAbstractButton* Cards() const { return FEntries[2]; }
    QAbstractButton* Personal() const { return FEntries[3]; }

private:
    std::vector<QAbstractButton*> FEntries;
};

// A round action button of the card windows (edit, save, undo, delete):
// a filled circle with a white picture.
QAbstractButton* NewActionButton(QWidget* parent, const QString& name, const QString& picture, const QColor& fill,
                                 const QString& tip);

// Takes the keyboard focus off the window's controls, those of its scaled
// page included.
void ClearFormFocus(TBaseForm* form);
// The top bar of a card or personal window: the back arrow and the title
// picture run back; with help, a help picture at the right runs it.
void WireTopBar(TBaseForm* form, const std::function<void()>& back, const std::function<void()>& help = {});

} // namespace qm
