/*
 * Builds the progress window: a white card holding a bold caption and a thin, textless bar, set a
 * little above the middle of the design page. The caller updates it through ProgressLabel and
 * ProgressBar. The shared ProgressForm pointer is a QPointer, so it reads null once the window is
 * deleted. The back key and Escape are swallowed, and reject does nothing, so only the caller's
 * code closes the window.
 */
#include "core/ui/ProgressForm.h"
#include "core/ui/Theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qm {

QPointer<TProgressForm> ProgressForm;

TProgressForm::TProgressForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("ProgressForm"))
{
    QWidget* page = BuildDesign(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(34, 0, 34, 0);
    // The stretches of 3 above and 4 below put the card slightly above the vertical centre.
    column->addStretch(3);

    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("ProgressCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#ProgressCard{background:white;border:1px solid %1;border-radius:14px;}")
                            .arg(Theme::Css(Theme::CardLine)));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(22, 26, 22, 28);
    inner->setSpacing(18);
    // This caption shows only until the caller sets its own text.
    FProgressLabel = new QLabel(QStringLiteral("0 faces selected"), card);
    FProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    FProgressLabel->setAlignment(Qt::AlignCenter);
    FProgressLabel->setWordWrap(true);
    FProgressLabel->setFont(Theme::DesignFont(17, true));
    FProgressLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;").arg(Theme::Css(Theme::Ink)));
    FProgressBar = new QProgressBar(card);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setOrientation(Qt::Horizontal);
    FProgressBar->setTextVisible(false);
    FProgressBar->setFixedHeight(12);
    FProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar{background:#E3EEF4;border:none;border-radius:6px;}"
                       "QProgressBar::chunk{background:%1;border-radius:6px;}")
            .arg(Theme::Css(Theme::Accent)));
    inner->addWidget(FProgressLabel);
    inner->addWidget(FProgressBar);
    column->addWidget(card);
    column->addStretch(4);
    FinishCreate();
}

// The Android back key and Escape are treated alike.
static bool IsBackKey(const QKeyEvent* e) { return e->key() == Qt::Key_Back || e->key() == Qt::Key_Escape; }

void TProgressForm::keyPressEvent(QKeyEvent* e)
{
    if (IsBackKey(e)) {
        // Accepting and returning without calling TBaseForm keeps the key from reaching the base
        // form's handling. The same is done on release, so neither half of the keystroke can close
        // the window.
        e->accept();
        return;
    }
    TBaseForm::keyPressEvent(e);
}

void TProgressForm::keyReleaseEvent(QKeyEvent* e)
{
    if (IsBackKey(e)) {
        e->accept();
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

} // namespace qm
