/*
 * Provides the widgets the destination editor builds its pages from. TEditorRow is a rounded row
 * holding a line edit, whose caption sits inside the field while it is empty and unfocused and
 * moves above it otherwise. A row's edit starts transparent to the mouse, so presses reach the
 * scroll content, where TTouchRouter turns drags into scrolling and taps into focusing the field
 * whose row lies under the point. FocusRowEdit makes a row clickable again, and a drag makes it
 * unclickable. TToolTile is a picture tile with a caption, and TDropList is a list that pops up on
 * the page under an anchor.
 */
#include "records/editor/EditorWidgets.h"

#include "core/ui/BaseForm.h"
#include "core/ui/FieldBounds.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qm {
namespace {

const QColor kFieldText(0x01, 0x55, 0x83);  // the fields' text colour
const QColor kUnderline(0x92, 0xC7, 0xE2); // the login type's line
constexpr int kCaptionTop = 3;
constexpr int kDragDistance = 8;

} // namespace

// setText would reset the cursor and the modified flag, so an equal text is left alone.
void SetRowEditText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// The row takes mouse input again before focus moves, and the cursor goes to the end without a
// selection.
void FocusRowEdit(TBaseForm* form, QLineEdit* edit)
{
    if (auto* row = qobject_cast<TEditorRow*>(edit->parentWidget()))
        row->SetClickable(true);
    form->ScaledArea()->FocusControl(edit);
    edit->end(false);
    ShowKeyboard(edit);
}

// Both scroll bars stay hidden; TTouchRouter scrolls by setting the vertical bar's value directly.
QScrollArea* NewRowsScroll(QWidget* page, QWidget*& content, QVBoxLayout*& rows, int spacing)
{
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("VertScrollBox1"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    return scroll;
}

QLineEdit* NewRowEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFrame(false);
    e->setFont(Theme::DesignFont(15));
    e->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;padding:0px;}").arg(Theme::Css(kFieldText)));
    BoundRowField(e);
    return e;
}

// ---- TEditorRow -------------------------------------------------------------------------

TEditorRow::TEditorRow(QWidget* parent, const QString& rowName, const QString& editName, const QString& caption,
                       const QString& captionName)
    : QWidget(parent), FEditName(editName)
{
    // The caption label is a child outside the layout, placed by hand in PlaceCaption. The top
    // margin of 14 leaves room for it above the edit.
    setObjectName(rowName);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(RowHeight);
    FLine = new QHBoxLayout(this);
    FLine->setContentsMargins(12, 14, 6, 2);
    FLine->setSpacing(4);
    FEdit = NewRowEdit(this, editName);
    FLine->addWidget(FEdit, 1);
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textChanged, this, [this] {
        UpdateCaption();
        // a value put in from outside (loading, a default, the address
        // arrow: set, not typed) shows its start, as an address is read
        // from its start
        if (!FEdit->hasFocus() && !FEdit->isModified())
            FEdit->setCursorPosition(0);
    });

    FCaption = new QLabel(caption, this);
    FCaption->setObjectName(captionName);
    FCaption->installEventFilter(this);
    // A row starts unclickable, so its first press goes to the scroll content.
    SetClickable(false);
    UpdateCaption();
}

TClickArea* TEditorRow::AddButton(const QString& name, const QString& picture, const QString& toolTip, int size)
{
    auto* b = new TClickArea(this);
    b->setObjectName(name);
    // The button is ten pixels wider than its picture and eight pixels shorter than the row.
    b->setFixedSize(size + 10, RowHeight - 8);
    b->SetPicture(UiPicture(picture, QSize(size, size)));
    b->setToolTip(toolTip);
    b->setCursor(Qt::PointingHandCursor);
    FLine->addWidget(b, 0, Qt::AlignVCenter);
    // the buttons stand in the middle of the row, not under the caption line
    FLine->setAlignment(b, Qt::AlignVCenter);
    return b;
}

void TEditorRow::SetClickable(bool value) { FEdit->setAttribute(Qt::WA_TransparentForMouseEvents, !value); }

bool TEditorRow::IsClickable() const { return !FEdit->testAttribute(Qt::WA_TransparentForMouseEvents); }

// The caption sits inside when the text is empty and the edit has no focus. FCaptionPlaced makes
// the first call style the caption however it stands.
void TEditorRow::UpdateCaption()
{
    const bool inside = FEdit->text().isEmpty() && !FEdit->hasFocus();
    // every change of the field's text comes here: the caption is restyled
    // only when it moves in or out
    if (inside == FCaptionInside && FCaptionPlaced)
        return;
    FCaptionInside = inside;
    FCaptionPlaced = true;
    FCaption->setFont(inside ? Theme::DesignFont(15) : Theme::DesignFont(10, true));
    FCaption->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                                .arg(Theme::Css(inside ? QColor(0x8A, 0xA3, 0xB3) : Theme::Muted)));
    PlaceCaption();
}

// Inside, the caption is centred vertically on the edit's current geometry; outside, it sits at
// (12, 3). The edit's geometry depends on the layout, so a resize places the caption again.
void TEditorRow::PlaceCaption()
{
    FCaption->adjustSize();
    if (FCaptionInside) {
        const QRect edit = FEdit->geometry();
        FCaption->move(edit.left(), edit.top() + (edit.height() - FCaption->height()) / 2);
    } else {
        FCaption->move(12, kCaptionTop);
    }
    FCaption->raise();
    update();
}

void TEditorRow::SetFill(const QColor& fill)
{
    if (FFill == fill)
        return;
    FFill = fill;
    update();
}

void TEditorRow::SetUnderline(bool on, int lineEndInset)
{
    if (FUnderline == on && FLineEndInset == lineEndInset)
        return;
    FUnderline = on;
    FLineEndInset = lineEndInset;
    update();
}

void TEditorRow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlaceCaption();
}

// Both focus changes move the caption. Caption clicks are taken only while something is connected
// to CaptionClicked; otherwise all events pass on unchanged.
bool TEditorRow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FEdit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        UpdateCaption();
    if (watched == FEdit && e->type() == QEvent::FocusOut) {
        // a field left for another one shows its start again (not while a
        // menu or another window only borrows the focus)
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            FEdit->setCursorPosition(0);
    }
    // Only a left-button release inside the caption counts, so a press that is dragged off it does
    // nothing.
    if (watched == FCaption && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && FCaption->rect().contains(me->position().toPoint()) &&
            receivers(SIGNAL(CaptionClicked())) > 0) {
            emit CaptionClicked();
            return true;
        }
    }
    if (watched == FCaption && e->type() == QEvent::MouseButtonPress && receivers(SIGNAL(CaptionClicked())) > 0)
        return true; // the release comes to the caption then
    return QWidget::eventFilter(watched, e);
}

// The underline follows the caption: one pixel below it when the caption is above the field, and
// one pixel inside its bottom when it sits in the field. It ends 20 pixels past the caption minus
// FLineEndInset, but never left of its start. For example, a caption ending at x=80 with an inset
// of 30 gets a line ending at 70.
void TEditorRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::CardLine, 1));
    p.setBrush(FFill);
    p.drawRoundedRect(r, 8, 8);
    if (FUnderline && !FCaptionInside) {
        const QRect c = FCaption->geometry();
        p.setPen(QPen(kUnderline, 1.2));
        p.drawLine(QPointF(c.left() + 2, c.bottom() + 1), QPointF(std::max(c.left() + 2, c.right() + 20 - FLineEndInset), c.bottom() + 1));
    } else if (FUnderline) {
        const QRect c = FCaption->geometry();
        p.setPen(QPen(kUnderline, 1.2));
        p.drawLine(QPointF(c.left() + 2, c.bottom() - 1), QPointF(std::max(c.left() + 2, c.right() + 20 - FLineEndInset), c.bottom() - 1));
    }
}

// ---- TToolTile -------------------------------------------------------------------------------

TToolTile::TToolTile(QWidget* parent, const QString& name, const QString& picture, const QString& caption)
    : QAbstractButton(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    SetPicture(picture);
    SetCaption(caption);
}

void TToolTile::SetPicture(const QString& picture)
{
    // an editor sets its tiles on every load: the same picture draws nothing anew
    const QPixmap drawn = UiPicture(picture, QSize(22, 22), 4.0);
    if (drawn.cacheKey() == FPicture.cacheKey() && !FPicture.isNull())
        return;
    FPicture = drawn;
    update();
}

// Text and tool tip always carry the same caption.
void TToolTile::SetCaption(const QString& caption)
{
    if (caption == text() && caption == toolTip())
        return;
    setText(caption);
    setToolTip(caption);
    update();
}

void TToolTile::enterEvent(QEnterEvent* e)
{
    QAbstractButton::enterEvent(e);
    FHot = true;
    update();
}

void TToolTile::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    FHot = false;
    update();
}

// Hover or a press fills the tile with the hover colour. A 22-pixel picture is drawn centred near
// the top, with the caption below it from y=28.
void TToolTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::CardLine, 1));
    p.setBrush(FHot || isDown() ? Theme::Hover : Theme::Card);
    p.drawRoundedRect(r, 8, 8);
    p.setPen(Theme::Ink);
    p.drawPixmap(QRect((width() - 22) / 2, 5, 22, 22), FPicture);
    p.setFont(Theme::DesignFont(9.5, true));
    p.drawText(QRect(1, 28, width() - 2, height() - 30), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- TDropList ---------------------------------------------------------------------------------

TDropList::TDropList(QWidget* page, const QString& name)
    : QWidget(page)
{
    // The list is a hidden child of the page and is shown over the page's other widgets by
    // ShowUnder.
    setObjectName(name + QStringLiteral("Popup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    FList = new QListWidget(this);
    FList->setObjectName(name);
    FList->setFont(Theme::DesignFont(14, true));
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FList->setMouseTracking(true);
    FList->setStyleSheet(QStringLiteral("QListWidget{background:white;border:1.5px solid %1;border-radius:10px;"
                                        "padding:4px;color:%2;outline:none;}"
                                        "QListWidget::item{height:28px;padding-left:8px;border-radius:6px;}"
                                        "QListWidget::item:hover{background:%3;}"
                                        "QListWidget::item:selected{background:%4;color:white;}")
                             .arg(Theme::Css(Theme::Outline), Theme::Css(Theme::Ink), Theme::Css(Theme::Hover),
                                  Theme::Css(Theme::Accent)));
    column->addWidget(FList);
    // The list hides before Chosen is emitted, so a handler that shows it again is not undone.
    connect(FList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = FList->row(item);
        hide();
        emit Chosen(index, item->text());
    });
    hide();
}

void TDropList::SetItems(const QStringList& items)
{
    // Signals are blocked while refilling, so clearing and adding items fires no selection
    // signals.
    const QSignalBlocker block(FList);
    FList->clear();
    FList->addItems(items);
}

QStringList TDropList::Items() const
{
    QStringList items;
    for (int i = 0; i < FList->count(); ++i)
        items << FList->item(i)->text();
    return items;
}

// The list shows at most 7 rows of 28 pixels plus 14 for border and padding, so 10 items give a
// height of 210. It is at most 260 wide and right-aligned with the anchor. It opens 2 pixels over
// the anchor's bottom, flips above the anchor when it would come within 4 pixels of the page's
// bottom, and never goes above y=0.
void TDropList::ShowUnder(QWidget* anchor)
{
    if (FList->count() == 0 || !parentWidget())
        return;
    QWidget* page = parentWidget();
    const int rows = std::min(FList->count(), 7);
    const int width = std::min(anchor->width(), 260);
    resize(width, rows * 28 + 14);
    const QPoint top = anchor->mapTo(page, QPoint(0, 0));
    int y = top.y() + anchor->height() - 2;
    if (y + height() > page->height() - 4)
        y = top.y() - height() + 2;
    move(top.x() + anchor->width() - width, std::max(0, y));
    show();
    raise();
}

// ---- TTouchRouter -------------------------------------------------------------------------------

TTouchRouter::TTouchRouter(QWidget* content, TCandidates candidates, TFocus focus)
    : QObject(content), FContent(content), FCandidates(std::move(candidates)), FFocus(std::move(focus))
{
    // The router is parented to the content, so it lives exactly as long as the content.
    content->installEventFilter(this);
}

// Candidates are checked in their given order, and the first visible field whose parent row
// contains the point is used. When Refuse rejects that field, no other candidate is tried.
void TTouchRouter::ClickAt(const QPoint& contentPoint)
{
    FPoint = contentPoint;
    for (QWidget* field : FCandidates()) {
        QWidget* row = field->parentWidget();
        if (!row || !row->isVisibleTo(FContent) || !field->isVisibleTo(FContent))
            continue;
        const QRect area(row->mapTo(FContent, QPoint(0, 0)), row->size());
        if (!area.contains(contentPoint))
            continue;
        if (Refuse && Refuse(field))
            return;
        FFocus(field);
        return;
    }
}

bool TTouchRouter::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != FContent)
        return QObject::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton)
            break;
        // The press is eaten, so the content receives the moves and the release that follow.
        FPressed = true;
        FDragging = false;
        FPoint = me->position().toPoint();
        FPressGlobal = FLastGlobal = me->globalPosition().toPoint();
        return true; // the release and the moves come here too
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!FPressed)
            break;
        const QPoint global = me->globalPosition().toPoint();
        // A move of 8 pixels or more (Manhattan distance) from the press starts a drag; shorter
        // moves still end as a tap.
        if (!FDragging && (global - FPressGlobal).manhattanLength() >= kDragDistance) {
            FDragging = true;
            // a drag scrolls: the focused field gives up the clicks
            if (QWidget* focused = FContent->focusWidget())
                if (auto* row = qobject_cast<TEditorRow*>(focused->parentWidget()))
                    row->SetClickable(false);
        }
        if (FDragging) {
            // The nearest scroll-area ancestor scrolls by the pointer's vertical movement since
            // the last move, opposite to it, so the content follows the finger.
            for (QObject* o = FContent->parent(); o; o = o->parent())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(o)) {
                    QScrollBar* bar = area->verticalScrollBar();
                    bar->setValue(bar->value() - (global.y() - FLastGlobal.y()));
                    break;
                }
            FLastGlobal = global;
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton || !FPressed)
            break;
        FPressed = false;
        const QPoint at = me->position().toPoint();
        // Only a release without a drag focuses a field, at the release point.
        if (!FDragging)
            ClickAt(at);
        FPoint = at;
        FDragging = false;
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, e);
}

} // namespace qm
