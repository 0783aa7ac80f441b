#pragma once
#include "core/ui/FieldBounds.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QListWidget;

namespace qm {

class TBaseForm;

class TClickArea;

// One touch-style row of the record editors: a white rounded rectangle with
// an edit field and, at its right, small picture buttons. The row's caption
// stands inside the field while the field is empty and has no focus
// (CaptionInside) and moves to a small caption above the text otherwise, so
// it names the value at any time and can be clicked.
//
// The field takes no clicks of its own until it is made clickable (the page
// routes a click on it, see TTouchPage); while clickable it behaves as any
// edit field.
class TEditorRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 42;

    TEditorRow(QWidget* parent, const QString& rowName, const QString& editName, const QString& caption,
               const QString& captionName);

    QLineEdit* Edit() const { return FEdit; }
    // The field's name (its object name), kept so that a look-up by name copies nothing.
    const QString& EditName() const { return FEditName; }
    QLabel* Caption() const { return FCaption; }
    // A picture button at the right end (in the order added).
    TClickArea* AddButton(const QString& name, const QString& picture, const QString& toolTip, int size = 20);
    // Whether the caption stands inside the field (the field is empty and unfocused).
    bool CaptionInside() const { return FCaptionInside; }
    void UpdateCaption();

    void SetClickable(bool value);
    bool IsClickable() const;

    // The row's fill (white, or the login-type colour) and the line under
    // the caption (drawn from its left to its right minus lineEndInset).
    void SetFill(const QColor& fill);
    QColor Fill() const { return FFill; }
    void SetUnderline(bool on, int lineEndInset = 20);
    bool HasUnderline() const { return FUnderline; }

    QSize sizeHint() const override { return {320, RowHeight}; }

signals:
    void CaptionClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void PlaceCaption();
    QLineEdit* FEdit;
    const QString FEditName;
    QLabel* FCaption;
    QHBoxLayout* FLine;
    QColor FFill = Qt::white;
    bool FUnderline = false;
    int FLineEndInset = 20;
    bool FCaptionInside = true;
    bool FCaptionPlaced = false; // styled and placed once at least
};

// A square tool button of the editors' bars: a picture over a short caption,
// the hover colour under the pointer.
class TToolTile : public QAbstractButton {
    Q_OBJECT
public:
    TToolTile(QWidget* parent, const QString& name, const QString& picture, const QString& caption);
    void SetPicture(const QString& picture);
    void SetCaption(const QString& caption);
    QString CaptionText() const { return text(); }
    QSize sizeHint() const override { return {50, 46}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap FPicture;
    bool FHot = false; // the pointer is over it
};

// A list that opens under a row of the editors' pages (pickers of e-mail
// addresses, telephone numbers, gender, group and position). Hidden until
// ShowUnder; hides itself when an item is chosen or the pointer leaves it.
class TDropList : public QWidget {
    Q_OBJECT
public:
    TDropList(QWidget* page, const QString& name);
    QListWidget* List() const { return FList; }
    void SetItems(const QStringList& items);
    QStringList Items() const;
    // Opens under (or, without room, over) the anchor; nothing for an empty list.
    void ShowUnder(QWidget* anchor);

signals:
    void Chosen(int index, const QString& text);

private:
    QListWidget* FList;
};

// The routing of clicks on a touch-style page: a press and a release close
// together on the page give the focus to the first field under the release
// point (in the order of the candidates the page returns) and make it
// clickable; a drag scrolls the page and makes the focused field
// non-clickable again. Installed on the page's scroll content.
class TTouchRouter : public QObject {
    Q_OBJECT
public:
    using TCandidates = std::function<QList<QWidget*>()>;
    using TFocus = std::function<void(QWidget*)>;
    TTouchRouter(QWidget* content, TCandidates candidates, TFocus focus);
    // The last press or release point, in the content's coordinates.
    QPoint LastPoint() const { return FPoint; }
    // What a click at this point of the content does (the tests' way in).
    void ClickAt(const QPoint& contentPoint);
    // A veto on clicks (the default destination's locked fields).
    std::function<bool(QWidget*)> Refuse;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* FContent;
    TCandidates FCandidates;
    TFocus FFocus;
    QPoint FPoint;
    QPoint FPressGlobal;
    QPoint FLastGlobal;
    bool FPressed = false;
    bool FDragging = false;
};

// The line edits of the editors' rows, with the editors' look; they hold
// at most RowFieldMaxLength characters, and a paste or a key cut at that
// bound says so in the window's hint bubble.
QLineEdit* NewRowEdit(QWidget* parent, const QString& name);

// Sets a row's field to the text only when it holds another: Qt lays a
// line edit's text out anew even when it is the same.
void SetRowEditText(QLineEdit* edit, const QString& text);

// Gives a row's field the focus as a click on it does: the row takes
// clicks again, the caret goes after the last character and the on-screen
// keyboard is asked for.
void FocusRowEdit(TBaseForm* form, QLineEdit* edit);

// The scrolled column of rows of an editor page ("VertScrollBox1"): no
// frame, no scroll bars, transparent. content receives the scrolled widget
// ("ScrollContent"), rows its column with the given spacing; the caller
// puts the area into its page and the content into the area once filled.
QScrollArea* NewRowsScroll(QWidget* page, QWidget*& content, QVBoxLayout*& rows, int spacing);

} // namespace qm
