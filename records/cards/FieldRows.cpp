/*
 * Builds the shared pieces of the card and personal windows: the field row with its inline caption
 * and optional typing icon, the bottom navigation row, round action buttons, and helpers that
 * clear focus and wire the top bar. A field row stacks its caption over the edit in one grid cell.
 * It refreshes the caption on the edit's text changes and on focus events caught by its filter,
 * and paints its border by focus. The navigation row creates its four entries in a fixed order
 * that its accessors index by position.
 */
#include "records/cards/FieldRows.h"
#include "core/ui/BaseForm.h"
#include "core/ui/FieldBounds.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace qm {

TFieldRow::TFieldRow(QWidget* parent, const QString& editName, const QString& caption, const QString& zingName)
    : QFrame(parent)
{
    // Names are derived from editName so the row, edit, caption and icon can be found by name.
    setObjectName(editName + QStringLiteral("Row"));
    setFixedHeight(34);
    auto* row = new QHBoxLayout(this);
    FRow = row;
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(2);
    // Edit and caption share cell (0,0), so the caption is drawn over the field like placeholder
    // text.
    auto* stack = new QGridLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(editName);
    FEdit->setFrame(false);
    FEdit->setFont(Theme::DesignFont(15));
    BoundRowField(FEdit);
    // Both the normal and the read-only state use Ink, so a locked field reads the same as an
    // editable one.
    FEdit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;}"
                                        "QLineEdit[readOnly=\"true\"]{color:%2;}")
                             .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::Ink)));
    FCaption = new QLabel(caption, this);
    // "NumberEdit" gives "NumberLabel"; a name without the Edit suffix just gets "Label" appended.
    FCaption->setObjectName(editName.chopped(editName.endsWith(QLatin1String("Edit")) ? 4 : 0) +
                            QStringLiteral("Label"));
    FCaption->setFont(Theme::DesignFont(14));
    FCaption->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
    // Clicks pass through the caption to the edit beneath it.
    FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FCaption->setContentsMargins(2, 0, 0, 0);
    stack->addWidget(FEdit, 0, 0);
    stack->addWidget(FCaption, 0, 0);
    row->addLayout(stack, 1);
    if (!zingName.isEmpty()) {
        FZing = new TClickArea(this);
        FZing->setObjectName(zingName);
        FZing->setFixedSize(30, 30);
        FZing->SetPicture(UiPicture(QStringLiteral("zing.svg"), QSize(22, 22), 4.0));
        FZing->setCursor(Qt::PointingHandCursor);
        FZing->setToolTip(QStringLiteral("Type it into the other window"));
        // The edit's text is read at the moment of the click, not when the row is built.
        connect(FZing, &TClickArea::Clicked, this, [this] { emit ZingClicked(FEdit->text()); });
        row->addWidget(FZing);
    }
    // textChanged does not report focus changes, so the filter catches them to hide the caption on
    // focus.
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textChanged, this, [this] { UpdateCaption(); });
}

void TFieldRow::SetZingVisible(bool visible)
{
    if (FZing)
        FZing->setVisible(visible);
}

// Index 1 puts the control after the field's stack and before the typing icon; each later control
// lands left of the earlier ones.
void TFieldRow::AddControl(QWidget* control) { FRow->insertWidget(1, control); }

void TFieldRow::SetLocked(bool locked)
{
    FLocked = locked;
    FEdit->setReadOnly(locked);
    // NoFocus keeps tab and clicks out of a locked field. Focus already inside is cleared so the
    // caption comes back.
    FEdit->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    if (locked && FEdit->hasFocus())
        FEdit->clearFocus();
    FEdit->setCursor(locked ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TFieldRow::UpdateCaption() { FCaption->setVisible(FEdit->text().isEmpty() && !FEdit->hasFocus()); }

bool TFieldRow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FEdit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        UpdateCaption();
    // The event is passed on, so the edit still receives its focus events.
    return QFrame::eventFilter(watched, e);
}

void TFieldRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the pen inside the widget, so the rounded border is not clipped
    // at the edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, Theme::Card);
    p.setPen(QPen(FEdit->hasFocus() ? Theme::Accent : Theme::CardLine, FEdit->hasFocus() ? 1.5 : 1));
    p.drawPath(path);
}

TNavRow::TNavRow(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("NavLayout"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const struct {
        const char* Name;
        const char* Text;
    } entries[] = {{"BrowserRectangle", "Browser"},
                   {"DestinationRectangle", "Places"},
                   {"CardsRectangle", "ID/Cards"},
                   {"PersonalRectangle", "Personal"}};
    // The order fixes the accessors: Browser 0, Places 1, Cards 2, Personal 3.
    for (const auto& entry : entries) {
        auto* b = new TQMRectangle(this, QLatin1String(entry.Text));
        b->setObjectName(QLatin1String(entry.Name));
        b->SetFill(Theme::Card);
        b->SetHoverFill(Theme::Hover);
        b->SetTextColor(Theme::Ink);
        b->SetRadius(8);
        b->setFont(Theme::DesignFont(13, true));
        b->setFixedHeight(34);
        row->addWidget(b, 1);
        FEntries.push_back(b);
    }
}

void TNavRow::SetCurrent(QAbstractButton* entry)
{
    // Only TQMRectangle entries can be marked chosen; any other button is ignored, and no earlier
    // choice is cleared.
    if (auto* rectangle = qobject_cast<TQMRectangle*>(entry))
        rectangle->SetChosen(true);
}

QAbstractButton* NewActionButton(QWidget* parent, const QString& name, const QString& picture, const QColor& fill,
                                 const QString& tip)
{
    auto* b = new TRoundButton(parent, fill, QColor());
    b->setObjectName(name);
    // The picture's object name is the button's name plus "Image".
    b->AddPicture(name + QStringLiteral("Image"), picture, 22);
    b->setFixedSize(44, 44);
    b->setToolTip(tip);
    return b;
}

void ClearFormFocus(TBaseForm* form)
{
    if (QWidget* focused = form->focusWidget())
        focused->clearFocus();
    // With a scaled area, the focus widget of its page is cleared too.
    if (form->ScaledArea())
        if (QWidget* inner = form->ScaledArea()->Page()->focusWidget())
            inner->clearFocus();
}

void WireTopBar(TBaseForm* form, const std::function<void()>& back, const std::function<void()>& help)
{
    TTopBar* top = form->TopBar();
    QObject::connect(top->NavLeft(), &TClickArea::Clicked, form, back);
    QObject::connect(top->TitleImage(), &TClickArea::Clicked, form, back);
    // Without help, the banner is left as it is.
    if (!help)
        return;
    // The banner is the layout of NavRigth's parent, cast to QHBoxLayout; the help picture is
    // appended at its right end.
    auto* banner = static_cast<QHBoxLayout*>(top->NavRigth()->parentWidget()->layout());
    auto* picture = new TClickArea(top->NavRigth()->parentWidget());
    picture->setObjectName(QStringLiteral("HelpImage"));
    picture->SetPicture(UiPicture(QStringLiteral("help-small.svg"), QSize(24, 24)));
    picture->setFixedWidth(34);
    picture->setToolTip(QStringLiteral("Help"));
    QObject::connect(picture, &TClickArea::Clicked, form, help);
    banner->addWidget(picture);
}

} // namespace qm
