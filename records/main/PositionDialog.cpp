#include "records/main/PositionDialog.h"

#include "core/ui/DesignLabel.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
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
    FValueLabel = NewDesignLabel(FBox, QStringLiteral("1"), 24, true, Theme::Ink);
    FValueLabel->setObjectName(QStringLiteral("PosSB1"));
    FValueLabel->setAlignment(Qt::AlignCenter);
    FValueLabel->setAttribute(Qt::WA_StyledBackground);
    FValueLabel->setStyleSheet(QStringLiteral("#PosSB1{background:white;border:1px solid %1;border-radius:6px;color:%2;}")
                                   .arg(Theme::Css(Theme::CardLine), Theme::Css(Theme::Ink)));
    FValueLabel->setFixedHeight(44);
    FPlus = new TQMRectangle(FBox, QStringLiteral("+"));
    FPlus->setObjectName(QStringLiteral("Layout2"));
    FPlus->setFixedSize(48, 44);
    for (TQMRectangle* b : {FMinus, FPlus}) {
        b->SetFill(Theme::Hover);
        b->SetTextColor(Theme::Ink);
    }
    stepRow->addWidget(FMinus);
    stepRow->addWidget(FValueLabel, 1);
    stepRow->addWidget(FPlus);
    column->addLayout(stepRow);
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
    connect(FCancel, &QAbstractButton::clicked, this, &TPositionDialog::Cancelled);
    hide();
}

void TPositionDialog::SetValue(int value)
{
    FValue = std::clamp(value, MinPos, MaxPos);
    FValueLabel->setText(QString::number(FValue));
}

void TPositionDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::Dim);
}

void TPositionDialog::mousePressEvent(QMouseEvent* e)
{
    FPressOutside = !FBox->geometry().contains(e->position().toPoint());
    e->accept();
}

void TPositionDialog::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (FPressOutside && !FBox->geometry().contains(e->position().toPoint()))
        emit Cancelled();
    FPressOutside = false;
}

} // namespace qm
