/*
 * Builds the position layer: a widget painted dim over the whole window, with a fixed 260 by 210
 * box in its middle holding a number field between minus and plus buttons, and Cancel and Ok
 * below. The field and the stored FValue work together: stepping reads the field through Value,
 * adds or subtracts one and writes back through SetValue, which clamps. Ok and Enter emit
 * Confirmed; Cancel and a full click outside the box emit Cancelled. The layer never hides itself,
 * so its owner must hide it on either signal.
 */
#include "records/main/PositionDialog.h"

#include "core/ui/DesignLabel.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {

TPositionDialog::TPositionDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PosLayout"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 0, 30, 0);
    outer->addStretch(1);
    FBox = new QWidget(this);
    FBox->setObjectName(QStringLiteral("Pos2Layout"));
    FBox->setAttribute(Qt::WA_StyledBackground);
    FBox->setStyleSheet(QStringLiteral("#Pos2Layout{background:white;border:3px solid %1;border-radius:8px;}")
                            .arg(Theme::Css(Theme::Outline)));
    FBox->setFixedSize(260, 210);
    outer->addWidget(FBox, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(FBox);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(10);
    QLabel* title = NewDesignLabel(FBox, QStringLiteral("Assign Position"), 18, true, Theme::Ink);
    title->setObjectName(QStringLiteral("Label40"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(10);
    FMinus = new TQMRectangle(FBox, QStringLiteral("\u2212"));
    FMinus->setObjectName(QStringLiteral("Layout3"));
    FMinus->setFixedSize(48, 44);
    FValueEdit = new QLineEdit(QStringLiteral("1"), FBox);
    FValueEdit->setObjectName(QStringLiteral("PosSB1"));
    FValueEdit->setFont(Theme::DesignFont(24, true));
    FValueEdit->setAlignment(Qt::AlignCenter);
    // The validator admits at most four digits and nothing else, so no sign or space can be typed
    // and Value only has to clamp; an empty text passes too, for example after deleting
    // everything.
    FValueEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), FValueEdit));
    FValueEdit->setMaxLength(4);
    FValueEdit->setStyleSheet(QStringLiteral("#PosSB1{background:white;border:1px solid %1;border-radius:6px;color:%2;}")
                                  .arg(Theme::Css(Theme::CardLine), Theme::Css(Theme::Ink)));
    FValueEdit->setFixedHeight(44);
    FPlus = new TQMRectangle(FBox, QStringLiteral("+"));
    FPlus->setObjectName(QStringLiteral("Layout2"));
    FPlus->setFixedSize(48, 44);
    for (TQMRectangle* b : {FMinus, FPlus}) {
        b->SetFill(Theme::Hover);
        b->SetTextColor(Theme::Ink);
    }
    stepRow->addWidget(FMinus);
    stepRow->addWidget(FValueEdit, 1);
    stepRow->addWidget(FPlus);
    column->addLayout(stepRow);
    QLabel* note = NewDesignLabel(FBox, QStringLiteral("Type 1 to 1000,\nor step with \u2212 and +"), 13, false,
                                  Theme::Muted);
    note->setObjectName(QStringLiteral("PosNoteLabel"));
    note->setWordWrap(true); // never cut at both ends where the box is narrow
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    FCancel = new TQMRectangle(FBox, QStringLiteral("Cancel"));
    FCancel->setObjectName(QStringLiteral("PosCancelBtn"));
    FCancel->SetFill(Theme::Muted);
    FOk = new TQMRectangle(FBox, QStringLiteral("Ok"));
    FOk->setObjectName(QStringLiteral("PosOkBtn"));
    FOk->SetFill(Theme::Accent);
    for (TQMRectangle* b : {FCancel, FOk}) {
        b->setFixedHeight(42);
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);

    connect(FPlus, &QAbstractButton::clicked, this, [this] { StepUp(); });
    connect(FMinus, &QAbstractButton::clicked, this, [this] { StepDown(); });
    connect(FOk, &QAbstractButton::clicked, this, &TPositionDialog::Confirmed);
    connect(FValueEdit, &QLineEdit::returnPressed, this, &TPositionDialog::Confirmed);
    connect(FCancel, &QAbstractButton::clicked, this, &TPositionDialog::Cancelled);
    hide();
}

// The typed text wins over FValue: 1500 reads as 1000 and 0 or 0000 as 1. Text that is no number,
// which given the validator means an emptied field, falls back to FValue, the value last set.
int TPositionDialog::Value() const
{
    bool isNumber = false;
    const int typed = FValueEdit->text().trimmed().toInt(&isNumber);
    return isNumber ? std::clamp(typed, MinPos, MaxPos) : FValue;
}

void TPositionDialog::SetValue(int value)
{
    // FValue is the fallback Value uses for an emptied field. Stepping clamps here too: StepUp at
    // 1000 stays at 1000 and StepDown at 1 stays at 1.
    FValue = std::clamp(value, MinPos, MaxPos);
    FValueEdit->setText(QString::number(FValue));
}

void TPositionDialog::Open(int value)
{
    SetValue(value);
    show();
    raise();
    FValueEdit->setFocus(Qt::OtherFocusReason);
    FValueEdit->selectAll();
}

void TPositionDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole layer is filled with the dim colour, so the window beneath shows darkened around
    // the box.
    p.fillRect(rect(), Theme::Dim);
}

void TPositionDialog::mousePressEvent(QMouseEvent* e)
{
    // Only records whether the press began outside the box; the release decides. Accepting keeps
    // the press from reaching the widgets under the layer.
    FPressOutside = !FBox->geometry().contains(e->position().toPoint());
    e->accept();
}

void TPositionDialog::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (FPressOutside && !FBox->geometry().contains(e->position().toPoint()))
        emit Cancelled();
    // Reset so that a later release with no recorded outside press cannot cancel; a press inside
    // the box that is dragged out and released outside does not cancel either.
    FPressOutside = false;
}

} // namespace qm
