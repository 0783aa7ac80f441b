/*
 * A modal dialog for choosing a password pattern. It shows five rows, each a choice button whose
 * label and description come from PasswordPattern. A click on a row calls SetPattern, which makes
 * only that row active. Save and the title image close the dialog with mrOk. Undo, the left
 * navigation, the Back key and reject close it with mrCancel. BoldLabel and DescriptionLabel find
 * a row's labels by its pattern number.
 */
#include "records/passwords/PassPatternForm.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "records/passwords/PasswordGenerator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {
namespace {

// A pattern row: the round mark, the bold label and the description below it.
class TPatternButton : public TChoiceButton {
public:
    // The pattern number goes into every object name, which lets DescriptionLabel find this row's
    // description later.
    TPatternButton(QWidget* parent, int pattern)
        : TChoiceButton(parent, QStringLiteral("Pattern%1Btn").arg(pattern),
                        QString::fromLatin1(PasswordPattern(pattern).BoldLabel))
    {
        QLabel* bold = CaptionLabel();
        bold->setObjectName(QStringLiteral("Pattern%1BoldLabel").arg(pattern));
        bold->setFont(Theme::DesignFont(14, true));
        auto* description = new QLabel(QString::fromLatin1(PasswordPattern(pattern).Description), this);
        description->setObjectName(QStringLiteral("Pattern%1DescriptionLabel").arg(pattern));
        description->setWordWrap(true);
        description->setFont(Theme::DesignFont(11.5));
        description->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
        // The description lets clicks pass to the button underneath, so a click on the text still
        // chooses the row.
        description->setAttribute(Qt::WA_TransparentForMouseEvents);

        // The base button's layout is taken to be a horizontal row holding the caption; the
        // caption is moved out of it into a vertical stack above the description.
        auto* row = static_cast<QHBoxLayout*>(layout());
        row->setContentsMargins(14, 6, 12, 6);
        row->setSpacing(12);
        row->removeWidget(bold);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(bold);
        texts->addWidget(description);
        // A stretch of 1 gives the text stack all the width the mark leaves.
        row->addLayout(texts, 1);
        setMinimumHeight(62);
    }
    QSize sizeHint() const override { return {312, 62}; }
};

} // namespace

TPassPatternForm::TPassPatternForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("PassPatternForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(0);

    QLabel* heading = NewDesignLabel(page, QStringLiteral("Password Pattern"), 22, true, Theme::Ink);
    heading->setObjectName(QStringLiteral("TitleLabel"));
    column->addWidget(heading);
    column->addSpacing(4);
    QLabel* note = NewDesignLabel(page, QStringLiteral("What the new password is made of"), 13, false, Theme::Muted);
    column->addWidget(note);
    column->addSpacing(14);

    for (int n = 1; n <= 5; ++n) {
        auto* button = new TPatternButton(page, n);
        connect(button, &QAbstractButton::clicked, this, [this, n] { SetPattern(n); });
        // Row n is stored at FButtons[n-1], which is why SetPattern compares i + 1 with the
        // pattern.
        FButtons[size_t(n - 1)] = button;
        column->addWidget(button);
        column->addSpacing(n < 5 ? 8 : 0);
    }
    // The stretch pushes the button row to the bottom of the page.
    column->addStretch(1);
    column->addSpacing(12);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("ActionRectangle"));
    FUndo = buttons.Undo;
    FAction = buttons.Save;

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(false);
    // A click on the title image ends the dialog the same way as Save.
    connect(FAction, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(FUndo, &QAbstractButton::clicked, this, [this] { done(mrCancel); });
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrCancel); });

    // No row has number 0, so every row starts inactive and FPattern stays 0 until a row is
    // clicked.
    SetPattern(0);
    FinishCreate();
}

void TPassPatternForm::SetPattern(int value)
{
    FPattern = value;
    // SetPattern(3), for example, activates only FButtons[2] and deactivates the rest.
    for (size_t i = 0; i < FButtons.size(); ++i)
        FButtons[i]->SetActive(int(i) + 1 == value);
}

// Escape and other rejections give mrCancel, the same result as Undo.
void TPassPatternForm::reject() { done(mrCancel); }

void TPassPatternForm::keyReleaseEvent(QKeyEvent* e)
{
    // The Back key cancels the dialog; every other key goes to the base form.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

QLabel* TPassPatternForm::BoldLabel(int pattern) const { return PatternButton(pattern)->CaptionLabel(); }

QLabel* TPassPatternForm::DescriptionLabel(int pattern) const
{
    // findChild searches for the object name given in TPatternButton and yields null when no child
    // has it.
    return PatternButton(pattern)->findChild<QLabel*>(QStringLiteral("Pattern%1DescriptionLabel").arg(pattern));
}

} // namespace qm
