/*
 * Builds the password dialog and hands every click to TPasscodeState, which holds all the logic.
 * Each handler first closes any open drop list, then changes the state, then calls SyncFromState
 * to redraw the switches, the length box, the suggested password, the pattern label, the period
 * list and which group of rows is visible. The period list and the length list float over the
 * page, anchored to a row, and the event filter moves them again when that row moves or resizes.
 * The pattern window and the save question run through replaceable static function objects. The
 * edit texts go into the state before Prepare and before saving.
 */
#include "records/passwords/PasscodeForm.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/DropList.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/passwords/PassPatternForm.h"
#include "records/passwords/PasscodeRows.h"
#include "records/passwords/PasswordGenerator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

namespace qm {

// Set in the constructor to the newest form; being a QPointer, it becomes null once that form is
// destroyed.
QPointer<TPasscodeForm> PasscodeForm;

// Gives the modal result of the pattern window; PatternRowClick accepts only mrOk.
std::function<int(TPassPatternForm*)> TPasscodeForm::RunPatternForm = [](TPassPatternForm* form) { return form->exec(); };
// SaveBtnClick saves only when this returns mrYes; any other answer cancels.
std::function<int(QWidget*, const QString&)> TPasscodeForm::AskSaveChanges = [](QWidget* form, const QString& text) {
    return ShowDialogYesNo({}, form, text, {});
};

namespace {

// The group shown while the letter rows are hidden; ShowRowsGroup switches between this array and
// kLettersRows. Index 2 is the length row, which LengthRowClick uses as the length list's anchor.
const QString kNumbersRows[] = {QStringLiteral("NumbersRow"), QStringLiteral("SymbolsRow"), QStringLiteral("LengthRow")};
const QString kLettersRows[] = {QStringLiteral("MixedCaseRow"), QStringLiteral("UpperCaseRow"),
                                QStringLiteral("LowerCaseRow")};

// The transparent background lets the painted card or row show through the label.
QString LabelCss(const QColor& c) { return QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(c)); }

// A centred square picture label of size by size pixels, given the object name that tests and
// lookups use.
QLabel* Picture(QWidget* parent, const QString& name, const QString& file, int size)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(UiPicture(file, QSize(size, size), 4.0));
    return l;
}

QLineEdit* NewEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFrame(false);
    return e;
}

// Every list starts 190 wide; the length list narrows itself to 90 after this.
QListWidget* NewList(QWidget* page, const QString& name, const QStringList& items)
{
    QListWidget* list = NewDropList(page, name, items, 15, 30);
    list->setFixedWidth(190);
    return list;
}

} // namespace

// SyncFromState runs last because Switch and Row look up the switches and rows created here by
// name; FinishCreate follows it.
TPasscodeForm::TPasscodeForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("PasscodeForm"))
{
    PasscodeForm = this;
    // FPage is kept because PlaceList maps row positions into its coordinates.
    FPage = BuildDesign(true);
    QWidget* page = FPage;
    auto* column = new QVBoxLayout(page);
    column->setObjectName(QStringLiteral("MainLayout"));
    column->setContentsMargins(22, 14, 22, 16);
    column->setSpacing(0);

    // heading: the destination's name and the help picture
    auto* heading = new QHBoxLayout;
    // This space is as wide as the 30-pixel help picture on the other side of the name.
    heading->addSpacing(30);
    FNameLabel = NewDesignLabel(page, QString(), 20, true, Theme::Ink);
    FNameLabel->setObjectName(QStringLiteral("NameLabel"));
    heading->addWidget(FNameLabel, 1);
    auto* help = new TClickArea(page);
    help->setObjectName(QStringLiteral("PasscodeHelpImage"));
    help->setFixedSize(30, 30);
    help->SetPicture(UiPicture(QStringLiteral("question.svg"), QSize(28, 28), 4.0));
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &TClickArea::Clicked, this, [this] { HelpImageClick(); });
    heading->addWidget(help);
    column->addLayout(heading);
    column->addSpacing(10);

    // the password card
    auto* card = new TRowsCard(page);
    card->setObjectName(QStringLiteral("PasswordCard"));
    auto* inner = new QWidget(card);
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* cardColumn = new QVBoxLayout(inner);
    cardColumn->setContentsMargins(16, 10, 10, 10);
    cardColumn->setSpacing(4);

    // the current and the previous password: kept for the caller, not shown
    auto* currentRow = new QWidget(inner);
    currentRow->setObjectName(QStringLiteral("CurrentLayout"));
    auto* currentLine = new QHBoxLayout(currentRow);
    FPassEdit = NewEdit(currentRow, QStringLiteral("PassEdit"));
    FPassEdit->setEchoMode(QLineEdit::Password);
    FPassLabel = new QLabel(currentRow);
    FPassLabel->setObjectName(QStringLiteral("PassLabel"));
    currentLine->addWidget(FPassEdit);
    currentLine->addWidget(FPassLabel);
    currentRow->hide();
    auto* previousRow = new QWidget(inner);
    previousRow->setObjectName(QStringLiteral("PreviousLayout"));
    auto* previousLine = new QHBoxLayout(previousRow);
    previousLine->addWidget(new QLabel(QStringLiteral("Previous:"), previousRow));
    FPrevPassEdit = NewEdit(previousRow, QStringLiteral("PrevPassEdit"));
    FPrevPassEdit->setEchoMode(QLineEdit::Password);
    FPrevPassLabel = new QLabel(previousRow);
    FPrevPassLabel->setObjectName(QStringLiteral("PrevPassLabel"));
    previousLine->addWidget(FPrevPassEdit);
    previousLine->addWidget(FPrevPassLabel);
    previousRow->hide();
    cardColumn->addWidget(currentRow);
    cardColumn->addWidget(previousRow);

    auto* captionLine = new QHBoxLayout;
    QLabel* caption = new QLabel(QStringLiteral("New password"), inner);
    caption->setObjectName(QStringLiteral("SuggestedCaption"));
    caption->setFont(Theme::DesignFont(12, true));
    caption->setStyleSheet(LabelCss(Theme::Muted));
    FSuggestedLabel = new QLabel(PasscodeTodayText(), inner);
    FSuggestedLabel->setObjectName(QStringLiteral("SuggestedLabel"));
    FSuggestedLabel->setFont(Theme::DesignFont(12));
    FSuggestedLabel->setStyleSheet(LabelCss(Theme::Muted));
    captionLine->addWidget(caption);
    captionLine->addStretch(1);
    captionLine->addWidget(FSuggestedLabel);
    captionLine->addSpacing(56);
    cardColumn->addLayout(captionLine);

    auto* passwordLine = new QHBoxLayout;
    passwordLine->setSpacing(8);
    FSuggestedEdit = NewEdit(inner, QStringLiteral("SuggestedEdit"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(18);
    mono.setBold(true);
    FSuggestedEdit->setFont(mono);
    FSuggestedEdit->setPlaceholderText(QStringLiteral("Generate or type"));
    // Typed or pasted text is cut off at kMaxPasswordLength characters.
    FSuggestedEdit->setMaxLength(kMaxPasswordLength);
    FSuggestedEdit->setStyleSheet(QStringLiteral("QLineEdit{background:#F3F8FB;color:%1;border:1px solid %2;"
                                                 "border-radius:8px;padding:6px 8px;}")
                                      .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine)));
    // textEdited fires only on user edits, not on setText, so SyncFromState writing this field
    // never loops back into the state.
    connect(FSuggestedEdit, &QLineEdit::textEdited, this, [this](const QString& t) { FState.SetSuggestedText(t); });
    auto* generate = new TRoundButton(inner, Theme::Accent, QColor());
    generate->setObjectName(QStringLiteral("UpdPassRectangle"));
    generate->AddPicture(QStringLiteral("UpdPassImage"), QStringLiteral("refresh.svg"), 24);
    generate->setToolTip(QStringLiteral("Generate"));
    connect(generate, &QAbstractButton::clicked, this, [this] { UpdPassRectangleClick(); });
    passwordLine->addWidget(FSuggestedEdit, 1);
    passwordLine->addWidget(generate);
    cardColumn->addLayout(passwordLine);
    card->AddRow(inner);
    column->addWidget(card);
    column->addSpacing(10);

    // the settings rows
    auto* rows = new TRowsCard(page);
    rows->setObjectName(QStringLiteral("SettingsCard"));
    // Rows appear in the card in the order they are added here.
    auto addRow = [&](const QString& name, const QString& text) {
        auto* row = new TPasscodeRow(rows, name, text);
        rows->AddRow(row);
        return row;
    };
    auto valueLabel = [&](QWidget* parent, const QString& name) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        l->setFont(Theme::DesignFont(14, true));
        l->setStyleSheet(LabelCss(Theme::Muted));
        // Clicks on the value label fall through to the row beneath, which opens the pattern
        // window.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };

    TPasscodeRow* patternRow = addRow(QStringLiteral("PatternRow"), QStringLiteral("Pattern"));
    FPatternValue = valueLabel(patternRow, QStringLiteral("PatternValueLabel"));
    patternRow->AddControl(FPatternValue);
    QLabel* patternArrow = Picture(patternRow, QStringLiteral("PatternArrowImage"), QStringLiteral("chevron-right.svg"), 20);
    patternArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    patternRow->AddControl(patternArrow);
    connect(patternRow, &QAbstractButton::clicked, this, [this] { PatternRowClick(); });

    TPasscodeRow* refreshRow = addRow(QStringLiteral("RefreshRow"), QStringLiteral("Refresh Rule"));
    FRefreshEdit = NewEdit(refreshRow, QStringLiteral("RefreshEdit"));
    // A display only: read-only, without focus and transparent to the mouse, so a click lands on
    // the row and opens the period list.
    FRefreshEdit->setReadOnly(true);
    FRefreshEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FRefreshEdit->setFont(Theme::DesignFont(14, true));
    FRefreshEdit->setFixedWidth(150);
    FRefreshEdit->setPlaceholderText(QStringLiteral("Choose"));
    FRefreshEdit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;}").arg(Theme::Css(Theme::Muted)));
    FRefreshEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    FRefreshEdit->setFocusPolicy(Qt::NoFocus);
    refreshRow->AddControl(FRefreshEdit);
    QLabel* refreshArrow = Picture(refreshRow, QStringLiteral("RefreshArrowImage"), QStringLiteral("chevron-down.svg"), 20);
    refreshArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshRow->AddControl(refreshArrow);
    connect(refreshRow, &QAbstractButton::clicked, this, [this] { RefreshRowClick(); });

    TPasscodeRow* lettersRow = addRow(QStringLiteral("LettersRow"), QStringLiteral("Letters"));
    auto* lettersArrow = new TClickArea(lettersRow);
    lettersArrow->setObjectName(QStringLiteral("LettersArrow"));
    lettersArrow->setFixedSize(20, 40);
    lettersArrow->setCursor(Qt::PointingHandCursor);
    // ShowRowsGroup later swaps this picture between the up and down chevrons.
    FLettersArrow = lettersArrow->Picture();
    FLettersArrow->setObjectName(QStringLiteral("LettersArrowImage"));
    lettersRow->AddControl(lettersArrow);
    connect(lettersArrow, &TClickArea::Clicked, this, [this] { LettersArrowClick(); });

    // Each switch row runs the same action from its switch and, when rowToggles is true, from a
    // click anywhere on the row. The Upper Case row passes false, so only its switch toggles it.
    auto switchRow = [&](const QString& rowName, const QString& text, const QString& switchName, bool rowToggles,
                         std::function<void()> toggle) {
        TPasscodeRow* row = addRow(rowName, text);
        auto* sw = new TTickSwitch(row, switchName);
        row->AddControl(sw);
        // toggle is copied into the closure because the parameter is gone once switchRow returns.
        auto act = [this, toggle] {
            HideLists();
            toggle();
            SyncFromState();
        };
        connect(sw, &QAbstractButton::clicked, this, act);
        if (rowToggles)
            connect(row, &QAbstractButton::clicked, this, act);
        return row;
    };
    switchRow(kNumbersRows[0], QStringLiteral("Numbers"), QStringLiteral("NumbersSwitch"), true,
              [this] { FState.ToggleDigits(); });
    switchRow(kNumbersRows[1], QStringLiteral("Symbols"), QStringLiteral("SymbolsSwitch"), true,
              [this] { FState.ToggleSymbols(); });
    TPasscodeRow* lengthRow = addRow(kNumbersRows[2], QStringLiteral("Length"));
    FLengthBox = new QLabel(lengthRow);
    FLengthBox->setObjectName(QStringLiteral("LengthBox"));
    FLengthBox->setAlignment(Qt::AlignCenter);
    FLengthBox->setFixedSize(52, 28);
    FLengthBox->setFont(Theme::DesignFont(14, true));
    FLengthBox->setCursor(Qt::PointingHandCursor);
    FLengthBox->setStyleSheet(QStringLiteral("QLabel{background:#F3F8FB;color:%1;border:1px solid %2;border-radius:6px;}")
                                  .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine)));
    // The box passes clicks to the row, whose handler opens the length list.
    FLengthBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    lengthRow->AddControl(FLengthBox);
    connect(lengthRow, &QAbstractButton::clicked, this, [this] { LengthRowClick(); });

    switchRow(kLettersRows[0], QStringLiteral("Mixed Case"), QStringLiteral("MixedCaseSwitch"), true,
              [this] { FState.ToggleMixedCase(); });
    switchRow(kLettersRows[1], QStringLiteral("Upper Case"), QStringLiteral("UpperCaseSwitch"), false,
              [this] { FState.ToggleUpperCase(); });
    switchRow(kLettersRows[2], QStringLiteral("Lower Case"), QStringLiteral("LowerCaseSwitch"), true,
              [this] { FState.ToggleLowerCase(); });
    column->addWidget(rows);
    column->addStretch(1);
    column->addSpacing(10);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    // Both this button and the top bar's left arrow end the dialog with mrCancel.
    buttons.Undo->setObjectName(QStringLiteral("AllCancelBtn"));
    connect(buttons.Undo, &QAbstractButton::clicked, this, [this] { done(mrCancel); });
    connect(buttons.Save, &QAbstractButton::clicked, this, [this] { SaveBtnClick(); });

    // the lists, over the rows while open
    QStringList periods;
    // The rows follow the order of kRenewalPeriods, so a clicked row's index is the period index
    // that ChoosePeriod receives.
    for (const TRenewalPeriod& p : kRenewalPeriods)
        periods << QString::fromLatin1(p.Text);
    FPassCB = NewList(page, QStringLiteral("PassCB"), periods);
    connect(FPassCB, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        FState.ChoosePeriod(FPassCB->row(item));
        HideLists();
        SyncFromState();
    });
    QStringList lengths;
    // Likewise, row i of the length list stands for kPasswordLengths[i].
    for (int n : kPasswordLengths)
        lengths << QString::number(n);
    FLengthList = NewList(page, QStringLiteral("LengthList"), lengths);
    FLengthList->setFixedWidth(90);
    // The filter hides this list as soon as the mouse leaves it.
    FLengthList->installEventFilter(this);
    connect(FLengthList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        FState.ChooseLength(kPasswordLengths[size_t(FLengthList->row(item))]);
        HideLists();
        SyncFromState();
    });

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrCancel); });

    // Fills every widget from the default state before the caller calls Prepare.
    SyncFromState();
    FinishCreate();
}

TPasscodeRow* TPasscodeForm::Row(const QString& name) const { return FindControl<TPasscodeRow*>(name); }
TTickSwitch* TPasscodeForm::Switch(const QString& name) const { return FindControl<TTickSwitch*>(name); }

// The current and previous password fields are hidden, but the caller fills them, so their texts
// must still reach the state.
void TPasscodeForm::TakeFieldTexts()
{
    FState.SetPassText(FPassEdit->text());
    FState.SetPrevPassText(FPrevPassEdit->text());
    FState.SetSuggestedText(FSuggestedEdit->text());
}

// Texts go in first so that FState.Prepare works with the caller's passwords, then the window
// shows the result.
void TPasscodeForm::Prepare()
{
    TakeFieldTexts();
    FState.Prepare();
    SyncFromState();
}

void TPasscodeForm::SyncFromState()
{
    Switch(QStringLiteral("NumbersSwitch"))->SetOn(FState.Cyfer());
    Switch(QStringLiteral("SymbolsSwitch"))->SetOn(FState.UseSymbol());
    Switch(QStringLiteral("MixedCaseSwitch"))->SetOn(FState.UserCase());
    Switch(QStringLiteral("UpperCaseSwitch"))->SetOn(FState.UpperCase());
    Switch(QStringLiteral("LowerCaseSwitch"))->SetOn(FState.LowerCase());
    FLengthBox->setText(QString::number(FState.Count()));
    // The text is set only when it differs, because setText would move the cursor of someone
    // typing to the end.
    if (FSuggestedEdit->text() != FState.SuggestedText())
        FSuggestedEdit->setText(FState.SuggestedText());
    const int last = FState.LastPassPatternButtonNumber();
    // Pattern numbers 1 to 5 show as letters A to E: 3 gives 'A' + 2, which is 'C'. Pattern 6, or
    // no valid number, shows "Rules".
    FPatternValue->setText(!FState.IsPattern6() && IsPatternNumber(last) ? QString(QChar(u'A' + (last - 1)))
                                                                         : QStringLiteral("Rules"));
    UpdateFields();
    ShowRowsGroup();
}

void TPasscodeForm::UpdateFields()
{
    // Blocks the list's signals while its current row follows the state.
    const QSignalBlocker block(FPassCB);
    FPassCB->setCurrentRow(FState.PeriodIndex());
    FRefreshEdit->setText(FState.RefreshText());
}

void TPasscodeForm::ShowRowsGroup()
{
    // Exactly one of the two groups of three rows is visible at a time; the arrow points up while
    // the letter rows are shown.
    const bool letters = FState.LetterRowsShown();
    for (const QString& name : kNumbersRows)
        Row(name)->setVisible(!letters);
    for (const QString& name : kLettersRows)
        Row(name)->setVisible(letters);
    FLettersArrow->setPixmap(
        UiPicture(letters ? QStringLiteral("chevron-up.svg") : QStringLiteral("chevron-down.svg"), QSize(20, 20), 4.0));
}

// Each setter changes one value in the state and then redraws the whole window, as a click would.
void TPasscodeForm::SetCount(int value)
{
    FState.SetCount(value);
    SyncFromState();
}
void TPasscodeForm::SetCyfer(bool value)
{
    FState.SetCyfer(value);
    SyncFromState();
}
void TPasscodeForm::SetUseSymbol(bool value)
{
    FState.SetUseSymbol(value);
    SyncFromState();
}
void TPasscodeForm::SetUserCase(bool value)
{
    FState.SetUserCase(value);
    SyncFromState();
}
void TPasscodeForm::SetUpperCase(bool value)
{
    FState.SetUpperCase(value);
    SyncFromState();
}
void TPasscodeForm::SetLowerCase(bool value)
{
    FState.SetLowerCase(value);
    SyncFromState();
}

void TPasscodeForm::UpdPassRectangleClick()
{
    HideLists();
    QString error;
    // On failure the state's error text appears as a hint; the window is synced either way.
    if (!FState.Generate(&error))
        ShowBaseHint(error);
    SyncFromState();
}

void TPasscodeForm::PatternRowClick()
{
    HideLists();
    // Created without a parent and freed here after its choice has been read.
    auto* form = new TPassPatternForm;
    const int last = FState.LastPassPatternButtonNumber();
    if (IsPatternNumber(last))
        form->SetPattern(last);
    // The pattern window takes this window's place above it. This window
    // stays shown: hiding a modal dialog would end its own modal loop.
    const int result = RunPatternForm(form);
    // An mrOk with nothing marked passes pattern 0 on to the state.
    if (result == mrOk)
        FState.PatternChosen(form->Pattern());
    FreeForm(form);
    SyncFromState();
}

void TPasscodeForm::RefreshRowClick()
{
    // Whether the list was open is read before HideLists, so a second click on the row only closes
    // it.
    const bool open = FPassCB->isVisible();
    HideLists();
    if (!open)
        ShowList(FPassCB, Row(QStringLiteral("RefreshRow")));
}

void TPasscodeForm::LengthRowClick()
{
    const bool open = FLengthList->isVisible();
    HideLists();
    // Called whether the list is being opened or closed.
    FState.OpenLengthList();
    if (!open) {
        const QSignalBlocker block(FLengthList);
        const auto at = std::find(kPasswordLengths.begin(), kPasswordLengths.end(), FState.Count());
        // A count missing from kPasswordLengths selects no row (-1). The blocker keeps this
        // preselection from firing list signals.
        FLengthList->setCurrentRow(at == kPasswordLengths.end() ? -1 : int(at - kPasswordLengths.begin()));
        ShowList(FLengthList, Row(kNumbersRows[2]));
    }
    SyncFromState();
}

void TPasscodeForm::LettersArrowClick()
{
    HideLists();
    FState.ToggleLetterRows();
    SyncFromState();
}

void TPasscodeForm::ShowList(QListWidget* list, QWidget* anchor)
{
    // The anchor is stored on the list itself, so PlaceList and the event filter can find it
    // again.
    list->setProperty("anchor", QVariant::fromValue<QObject*>(anchor));
    anchor->installEventFilter(this); // placed again whenever the row moves
    PlaceList(list);
    list->show();
    list->raise();
}

// Example: a row at page point (22, 200), 316 wide and 44 high, with a 190-wide list gives x = 22
// + 316 - 190 - 8 = 140 and y = 200 + 44 - 4 = 240. If 240 plus the list height passes the page
// height minus 8, y becomes 200 - height + 4, which puts the list above the row.
void TPasscodeForm::PlaceList(QListWidget* list)
{
    auto* anchor = qobject_cast<QWidget*>(list->property("anchor").value<QObject*>());
    // A list that has never been shown has no anchor and stays where it is.
    if (!anchor)
        return;
    // right-aligned with the row, below it when there is room, else above it
    const QPoint rowTop = anchor->mapTo(FPage, QPoint(0, 0));
    const int x = rowTop.x() + anchor->width() - list->width() - 8;
    int y = rowTop.y() + anchor->height() - 4;
    if (y + list->height() > FPage->height() - 8)
        y = rowTop.y() - list->height() + 4;
    list->move(x, y);
}

// The anchor property and the event filter stay in place; the next ShowList replaces the anchor.
void TPasscodeForm::HideLists()
{
    FPassCB->hide();
    FLengthList->hide();
}

void TPasscodeForm::SaveBtnClick()
{
    HideLists();
    // The field texts are read before WasChanges, so a typed password counts as a change.
    TakeFieldTexts();
    // With no change there is no question, and the result is mrCancel.
    if (!FState.WasChanges()) {
        done(mrCancel);
        return;
    }
    if (AskSaveChanges(this, QStringLiteral("Save Changes in Passcode?")) != mrYes) {
        done(mrCancel);
        return;
    }
    // Only a Yes saves and gives mrOk.
    FState.Save();
    done(mrOk);
}

void TPasscodeForm::HelpImageClick()
{
    HideLists();
    OpenHelpForm(nullptr, htmPasscodeGenerator); // over this window, which stays shown (see PatternRowClick)
}

// Escape and closing the window give the same mrCancel as the back arrow.
void TPasscodeForm::reject() { done(mrCancel); }

void TPasscodeForm::keyReleaseEvent(QKeyEvent* e)
{
    // The Back key first closes an open on-screen keyboard; only a Back press with no keyboard
    // shown cancels the dialog.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        if (IsKeyboardShown())
            HideKeyboard();
        else
            done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

bool TPasscodeForm::eventFilter(QObject* watched, QEvent* e)
{
    // Covers the length list only; the period list stays open until a choice or another click
    // closes it.
    if (watched == FLengthList && e->type() == QEvent::Leave)
        FLengthList->hide();
    // A move or resize of a row that anchors a list places that list again; each event then goes
    // on to the base filter.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
        for (QListWidget* list : {FPassCB, FLengthList})
            if (list->property("anchor").value<QObject*>() == watched)
                PlaceList(list);
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
