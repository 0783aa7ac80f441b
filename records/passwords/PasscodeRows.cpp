/*
 * Three widgets that build the password dialog's settings. TRowsCard paints a rounded card and a
 * separator line above each visible row but the first. TPasscodeRow is a 44-pixel clickable row
 * with a caption on the left and controls added after a stretch. TTickSwitch draws nothing itself:
 * its on state is just whether the tick label over the empty box is visible.
 */
#include "records/passwords/PasscodeRows.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qm {

TTickSwitch::TTickSwitch(QWidget* parent, const QString& name)
    : QAbstractButton(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    // The 24-pixel labels sit at (1, 1) inside the 26-pixel button. They ignore the mouse, so
    // clicks reach the button.
    setFixedSize(26, 26);
    FBox = new QLabel(this);
    FBox->setPixmap(UiPicture(QStringLiteral("tick-off.svg"), QSize(24, 24), 4.0));
    FTick = new QLabel(this);
    FTick->setObjectName(name + QStringLiteral("TickImage"));
    FTick->setPixmap(UiPicture(QStringLiteral("tick-on.svg"), QSize(24, 24), 4.0));
    for (QLabel* l : {FBox, FTick}) {
        l->setGeometry(1, 1, 24, 24);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    FTick->hide();
}

void TTickSwitch::SetOn(bool on) { FTick->setVisible(on); }
// This uses isHidden rather than isVisible, so the state reads correctly even while the row
// holding the switch is hidden.
bool TTickSwitch::IsOn() const { return !FTick->isHidden(); }
// Left empty because the two labels do all the drawing, and QAbstractButton requires this
// override.
void TTickSwitch::paintEvent(QPaintEvent*) {}

TPasscodeRow::TPasscodeRow(QWidget* parent, const QString& name, const QString& caption)
    : QAbstractButton(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(44);
    FRow = new QHBoxLayout(this);
    FRow->setContentsMargins(16, 0, 14, 0);
    FRow->setSpacing(10);
    FCaption = new QLabel(caption, this);
    FCaption->setObjectName(name + QStringLiteral("Label"));
    FCaption->setFont(Theme::DesignFont(15, true));
    FCaption->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FRow->addWidget(FCaption);
    FRow->addStretch(1);
}

void TPasscodeRow::AddControl(QWidget* control) { FRow->addWidget(control, 0, Qt::AlignVCenter); }

void TPasscodeRow::paintEvent(QPaintEvent*)
{
    // The highlight is painted only under the mouse or while pressed; WA_Hover makes the row
    // repaint when the mouse enters and leaves.
    if (!(underMouse() || isDown()))
        return;
    QPainter p(this);
    p.fillRect(rect().adjusted(1, 1, -1, -1), QColor(0xF1, 0xF8, 0xFC));
}

TRowsCard::TRowsCard(QWidget* parent)
    : QFrame(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(1);
}

// This relies on the QVBoxLayout that the constructor installs.
void TRowsCard::AddRow(QWidget* row) { static_cast<QVBoxLayout*>(layout())->addWidget(row); }

void TRowsCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, Theme::Card);
    p.setPen(QPen(Theme::CardLine, 1.2));
    p.drawPath(path);
    bool first = true;
    // The layout is also a child but not a widget, so the cast skips it; the lines follow the
    // order in which the rows were added.
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isHidden())
            continue;
        if (!first)
            p.drawLine(QPointF(14, w->y() - 0.5), QPointF(width() - 14, w->y() - 0.5));
        first = false;
    }
}

} // namespace qm
