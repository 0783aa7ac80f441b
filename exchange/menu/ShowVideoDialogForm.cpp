/*
 * Provides the first-start help dialog and the question around it. TShowVideoDialogForm lays out
 * an emblem, a heading, three titled steps and two answer buttons. It closes with mrYes or mrNo
 * from the buttons or the top bar's arrows, and when shown grows its text from StartFontSize to
 * EndFontSize on a 25 ms timer. TVideoQuestion keeps a process-wide flag so ShouldAsk says yes at
 * most once, and shows the dialog through ShowDialogYesNo. It opens the help video through a
 * replaceable opener or through OpenLink, with the program's windows minimised meanwhile.
 */
#include "exchange/menu/ShowVideoDialogForm.h"
#include "core/launch/LinkOpener.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgramWindows.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/menu/MakerSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {
// Set by the first ShouldAsk call and cleared only by ResetForTests.
bool gVideoDialogFirstShow = false;

// A function-local static; while it is empty, OpenVideo falls back to the browser.
TVideoQuestion::TOpener& Opener()
{
    static TVideoQuestion::TOpener o;
    return o;
}

QLabel* Para(QWidget* parent, const QString& name, const QString& text, bool bold, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // ApplyFontSize reads the qmBold property to pick each label's size factor.
    label->setProperty("qmBold", bold);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(colour)));
    return label;
}

QPushButton* AnswerButton(QWidget* parent, const QString& name, const QString& text, bool accent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::DesignFont(15, true));
    // An accent button has white text on an Accent fill; the other has Ink text on white with an
    // Outline border. The 22px radius is half the 44px minimum height, so the ends are round.
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:2px solid %3;border-radius:22px;}"
                                    "QPushButton:pressed{background:%4;}")
                         .arg(Theme::Css(accent ? Qt::white : Theme::Ink), Theme::Css(accent ? Theme::Accent : Qt::white),
                              Theme::Css(accent ? Theme::Accent : Theme::Outline), Theme::Css(Theme::Hover)));
    return b;
}
} // namespace

TShowVideoDialogForm::TShowVideoDialogForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("ShowVideoDialogForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 18, 24, 22);
    column->setSpacing(4);

    auto* emblem = new QLabel(page);
    emblem->setObjectName(QStringLiteral("VideoImage"));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(UiPicture(QStringLiteral("video.svg"), QSize(56, 56), 4.0));
    column->addWidget(emblem);

    QLabel* heading = Para(page, QStringLiteral("HeadLabel"),
                           QStringLiteral("Thank You for Choosing Quillmere! \r\nHere's How To Get Started: \r\n"), true,
                           Theme::Ink);
    heading->setAlignment(Qt::AlignCenter);
    FTexts << heading;
    const struct {
        const char* Name;
        const char* Title;
        const char* Text;
    } steps[] = {
        {"FirstLabel", "First:",
         "The two (2) arrows at the top on the left and right of the Quillmere logo are for navigation throughout. Left "
         "moves back and saves; Right moves forward. \n"},
        {"SecondLabel", "Second:",
         "A brief video explains the basic steps for adding the initial familiar faces required to use Quillmere"},
        {"ThirdLabel", "Third:",
         "The video is narrated. Please make certain the volume is sufficient for you to hear the instructions."},
    };
    for (const auto& s : steps) {
        QLabel* title = Para(page, QString::fromLatin1(s.Name) + QStringLiteral("Title"), QString::fromLatin1(s.Title),
                             true, Theme::Accent);
        QLabel* text = Para(page, QString::fromLatin1(s.Name), QString::fromLatin1(s.Text), false, Theme::Ink);
        FTexts << title << text;
        column->addWidget(title);
        column->addWidget(text);
    }
    // The heading is inserted after the steps, at index 1, so it sits between the emblem and the
    // first step title.
    column->insertWidget(1, heading);
    column->addStretch(1);

    auto* answers = new QHBoxLayout;
    answers->setSpacing(14);
    FNoBtn = AnswerButton(page, QStringLiteral("NoBtn"), QStringLiteral("Skip Video"), false);
    FYesBtn = AnswerButton(page, QStringLiteral("YesBtn"), QStringLiteral("Display Video"), true);
    answers->addWidget(FNoBtn, 1);
    answers->addWidget(FYesBtn, 1);
    column->addLayout(answers);

    FGrowTimer = UiClock().CreateTimer();
    // The handler captures this, so the destructor stops the timer.
    FGrowTimer->SetHandler([this] { GrowTick(); });

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(true);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrNo); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { done(mrYes); });
    connect(FNoBtn, &QAbstractButton::clicked, this, [this] { done(mrNo); });
    connect(FYesBtn, &QAbstractButton::clicked, this, [this] { done(mrYes); });
    // The form is built at its final size; FormShow drops the text to the start size and grows it
    // from there.
    ApplyFontSize(EndFontSize);
    FinishCreate();
}

TShowVideoDialogForm::~TShowVideoDialogForm() { FGrowTimer->Stop(); }

// Closing by Escape counts as mrNo, the same as Skip Video.
void TShowVideoDialogForm::reject() { done(mrNo); }

void TShowVideoDialogForm::FormShow()
{
    TBaseForm::FormShow();
    // The start time is taken before the first tick, so elapsed counts from the show.
    FGrowStart = UiClock().NowMs();
    ApplyFontSize(StartFontSize);
    FGrowTimer->Start(25);
}

void TShowVideoDialogForm::GrowTick()
{
    const qint64 elapsed = UiClock().NowMs() - FGrowStart;
    // At half of GrowMs the size is halfway between StartFontSize and EndFontSize. At or past
    // GrowMs the timer stops and EndFontSize is set exactly.
    if (elapsed >= GrowMs) {
        FGrowTimer->Stop();
        ApplyFontSize(EndFontSize);
        return;
    }
    ApplyFontSize(StartFontSize + (EndFontSize - StartFontSize) * qreal(elapsed) / GrowMs);
}

void TShowVideoDialogForm::ApplyFontSize(qreal size)
{
    FFontSize = size;
    // The heading and the step titles keep their weight; the body texts are a
    // little smaller than the headings at every step of the growth.
    for (QLabel* label : FTexts) {
        const bool bold = label->property("qmBold").toBool();
        // At size 20, bold labels get 18 and the others 14.4.
        label->setFont(Theme::DesignFont(bold ? size * 0.9 : size * 0.72, bold));
    }
}

bool TVideoQuestion::ShouldAsk(bool isFirstStartProgram)
{
    // The first call sets the flag and returns isFirstStartProgram; every later call returns
    // false, even when the first returned false.
    if (gVideoDialogFirstShow)
        return false;
    gVideoDialogFirstShow = true;
    return isFirstStartProgram;
}

bool TVideoQuestion::IsVideoDialogFirstShow() { return gVideoDialogFirstShow; }
void TVideoQuestion::ResetForTests() { gVideoDialogFirstShow = false; }
void TVideoQuestion::SetOpener(TOpener opener) { Opener() = std::move(opener); }

void TVideoQuestion::OpenVideo(const QString& url)
{
    // A set opener replaces the browser path entirely.
    if (Opener()) {
        Opener()(url);
        return;
    }
    // When no browser can be started the user is told so, and the program's
    // windows come back once he has read it.
    const QList<QPointer<QWidget>> minimised = MinimizeProgramWindows();
    OpenLink(url, lbChromeFirst, [minimised] { RestoreProgramWindows(minimised); });
}

int TVideoQuestion::Ask(QWidget* caller)
{
    // The last argument opens the help video at the address read from the settings when it runs;
    // the dialog's result is returned as it is.
    const int result = ShowDialogYesNo([] { return new TShowVideoDialogForm(); }, caller, QString(),
                                       [] { OpenVideo(MakerSettings::HelpVideoUrl()); });
    return result;
}

} // namespace qm
