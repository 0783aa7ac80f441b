/*
 * Builds the shared Yes/No question window. AddDialogHead supplies the emblem and the question
 * label, and two TChoiceButtons act as a radio pair through SetYesChecked. The button row turns
 * the choice into a modal result. On each show, FitQuestion takes the label's text as the question
 * and may shorten long words; then an animation grows the font from 10 to 19.
 */
#include "core/ui/DialogForm.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/LongWords.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm {

QPointer<QDialog> DialogForm;

QLabel* AddDialogHead(QWidget* page, QVBoxLayout* column, const QString& picture, const QString& text,
                      const QFont& font)
{
    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("EmblemImage"));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(picture, QSize(64, 64), 4.0));
    column->addWidget(emblem);
    column->addSpacing(26);

    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("TextLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    label->setMinimumHeight(90);
    column->addWidget(label);
    return label;
}

TDialogForm::TDialogForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("DialogForm"))
{
    QWidget* page = BuildDesign(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 44, 28, 26);
    column->setSpacing(0);

    FTextLabel = AddDialogHead(page, column, QStringLiteral("question.svg"), QStringLiteral("Challenges"),
                               Theme::DesignFont(19, true));
    column->addStretch(1);

    FYesBtn = new TChoiceButton(page, QStringLiteral("YesBtn"), QStringLiteral("Yes"));
    FNoBtn = new TChoiceButton(page, QStringLiteral("NoBtn"), QStringLiteral("No"));
    column->addWidget(FYesBtn);
    column->addSpacing(12);
    column->addWidget(FNoBtn);
    column->addStretch(2);

    const TDialogButtonRow row = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    FUndoBtn = row.Undo;
    FSaveBtn = row.Save;
    // The confirm button gets a SendImage picture besides the SaveImage the shared row already
    // gave it.
    FSaveBtn->AddPicture(QStringLiteral("SendImage"), QStringLiteral("send.svg"));

    // Each animated value, running from 10 to 19 over 500 ms, rebuilds the label font, so the
    // question grows to the size FitQuestion measures with.
    FTextAnimation = new QVariantAnimation(this);
    FTextAnimation->setStartValue(10.0);
    FTextAnimation->setEndValue(19.0);
    FTextAnimation->setDuration(500);
    connect(FTextAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { FTextLabel->setFont(Theme::DesignFont(v.toDouble(), true)); });

    connect(FYesBtn, &QAbstractButton::clicked, this, [this] { SetYesChecked(true); });
    connect(FNoBtn, &QAbstractButton::clicked, this, [this] { SetYesChecked(false); });
    connect(FSaveBtn, &QAbstractButton::clicked, this, [this] { SaveBtnClick(); });
    connect(FUndoBtn, &QAbstractButton::clicked, this, [this] { UndoBtnClick(); });

    FNonStandartDialog = false;
    // Yes starts chosen, so confirming without touching the choices gives mrYes.
    SetYesChecked(true);
    FinishCreate();
}

TDialogForm::~TDialogForm() = default;

void TDialogForm::SetYesChecked(bool value)
{
    FYesChecked = value;
    FYesBtn->SetActive(value);
    FNoBtn->SetActive(!value);
}

// With FNonStandartDialog set, confirming always gives mrYes and the caller inspects FYesChecked
// itself; otherwise choosing No gives mrNo.
void TDialogForm::SaveBtnClick() { done(FYesChecked || FNonStandartDialog ? mrYes : mrNo); }

void TDialogForm::UndoBtnClick() { done(mrNo); }

// Escape and closing come through reject, so they give the same mrNo as the back button instead of
// QDialog's Rejected.
void TDialogForm::reject() { done(mrNo); }

// A label text that differs from the last fitted text was set by a caller and becomes the full
// question. Equal text is this method's own shortened output, so the full text is kept on a second
// show.
void TDialogForm::FitQuestion()
{
    // callers set the question straight into the label before showing
    if (FTextLabel->text() != FFittedText)
        FFullText = FTextLabel->text();
    if (!ShortenLongWords) {
        FFittedText = FFullText;
        return;
    }
    bool elided = false;
    // Words are measured in the size-19 font, the animation's end size, so the shortening fits the
    // resting text.
    FFittedText = ElideLongWords(FFullText, QFontMetrics(Theme::DesignFont(19, true)), TextWidth, &elided);
    FTextLabel->setText(FFittedText);
    // The tooltip is cleared when nothing was shortened, so a question shown earlier leaves no
    // stale tooltip.
    FTextLabel->setToolTip(elided ? FFullText : QString());
}

void TDialogForm::FormShow()
{
    TBaseForm::FormShow();
    FitQuestion();
    // Stopping first restarts the growth from 10 even if an earlier show left the animation
    // running.
    FTextAnimation->stop();
    FTextAnimation->start();
}

} // namespace qm
