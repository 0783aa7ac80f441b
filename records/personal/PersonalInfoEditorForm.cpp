/*
 * A window for editing the stored personal information. A TPersonalInfoModel holds the values:
 * ShowFields copies them into the line edits and the date field, and TakeFields copies the window
 * back into the model after each edit and before every question about changes. The back, save,
 * places, browser and cards buttons and Zing all go through StoreToDB, which asks before saving
 * and then runs a follow-up. done wipes the model and the fields and marks the window for a
 * reload, so a kept instance rereads the database on its next FormShow. Ask and RunModal are
 * static hooks for the yes/no question and the modal run, and either can be replaced.
 */
#include "records/personal/PersonalInfoEditorForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/AppPaths.h"
#include "core/DayNumber.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/services/InAppBrowserService.h"
#include "core/services/KeystrokeService.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenMapping.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/CardFields.h"
#include "records/cards/CardsForm.h"
#include "records/cards/FieldRows.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qm {

// A QPointer becomes null once the window is destroyed, so readers can check it before use.
QPointer<TPersonalInfoEditorForm> PersonalInfoEditor;

// The default returns the dialog's modal result, which StoreToDB compares with mrYes.
std::function<int(QWidget*, const QString&)> TPersonalInfoEditorForm::Ask = [](QWidget* form, const QString& text) {
    return ShowDialogYesNo({}, form, text, {});
};
std::function<int(QDialog*)> TPersonalInfoEditorForm::RunModal = [](QDialog* form) { return form->exec(); };

namespace {

// The date field's empty value: day number 0, which stands for "no date of birth".
const QDate kNoDate = QDate(1899, 12, 30);

// The locale's short format is used, with a two-digit year widened: for example "M/d/yy" becomes
// "M/d/yyyy".
QString DateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy")); // a birth year needs its century
    return format;
}

} // namespace

TPersonalInfoEditorForm::TPersonalInfoEditorForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("PersonalInfoEditorForm"))
{
    // The model must exist before BuildPage, whose signal handlers and ShowFields call into it.
    FModel = std::make_unique<TPersonalInfoModel>(TMainDM::RequireUserDB());
    PersonalInfoEditor = this;
    BuildPage();
    // LoadFromDB needs the widgets from BuildPage. FNeedsLoad is then cleared so that the first
    // FormShow does not read the database a second time.
    LoadFromDB();
    FNeedsLoad = false;
    FinishCreate();
}

TPersonalInfoEditorForm::~TPersonalInfoEditorForm() = default;

// Registers the row under its field so that Edit and FRows can find it. The row's edit copies
// every keystroke into the model and feeds this form's eventFilter, which handles the double-click
// copy and the full-name composition.
TFieldRow* TPersonalInfoEditorForm::AddRow(QWidget* parent, TField field, const char* edit, const char* caption,
                                          const char* zing)
{
    auto* row = new TFieldRow(parent, QLatin1String(edit), QLatin1String(caption), QLatin1String(zing));
    FRows[field] = row;
    // A click on an empty field types nothing and skips the save question.
    connect(row, &TFieldRow::ZingClicked, this, [this](const QString& text) {
        if (!text.isEmpty())
            Zing(text);
    });
    connect(row->Edit(), &QLineEdit::textEdited, this, [this] { TakeFields(); });
    row->Edit()->installEventFilter(this);
    return row;
}

void TPersonalInfoEditorForm::BuildPage()
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("MainLayout"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 6, 10, 10);
    column->setSpacing(6);

    // heading: title and the edit button
    auto* heading = new QHBoxLayout;
    QLabel* title = NewDesignLabel(page, QStringLiteral("Personal Information"), 17, true, Theme::Ink);
    title->setObjectName(QStringLiteral("TitleLabel"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->addSpacing(4);
    heading->addWidget(title, 1);
    FEditBtn = NewActionButton(page, QStringLiteral("EditBtn"), QStringLiteral("card-edit.svg"), Theme::Outline,
                               QStringLiteral("Edit"));
    FEditBtn->setFixedSize(36, 36);
    connect(FEditBtn, &QAbstractButton::clicked, this, [this] { EditBtnClick(); });
    heading->addWidget(FEditBtn);
    column->addLayout(heading);

    // the fields, in a scrolling box
    FScroll = new QScrollArea(page);
    FScroll->setObjectName(QStringLiteral("VertScrollBox"));
    FScroll->setWidgetResizable(true);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                          "QScrollBar:vertical{width:6px;background:transparent;}"
                                          "QScrollBar::handle:vertical{background:%1;border-radius:3px;}"
                                          "QScrollBar::add-line,QScrollBar::sub-line{height:0;}")
                               .arg(Theme::Css(Theme::CardLine)));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setStyleSheet(QStringLiteral("#ScrollContent{background:transparent;}"));
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 4, 0);
    fields->setSpacing(5);
    // Puts rows side by side with the given stretch. For example, First Name at 3 and MI at 1
    // share the width 3 to 1.
    const auto line = [&](std::initializer_list<std::pair<TFieldRow*, int>> rows) {
        auto* l = new QHBoxLayout;
        l->setSpacing(5);
        for (const auto& [row, stretch] : rows)
            l->addWidget(row, stretch);
        fields->addLayout(l);
    };
    line({{AddRow(content, pfFirstName, "FirstNameEdit", "First Name", "FirstNameZINGImage"), 3},
          {AddRow(content, pfMiName, "MiNameEdit", "MI", "MiNameZINGImage"), 1}});
    line({{AddRow(content, pfLastName, "LastNameEdit", "Last Name", "LastNameZINGImage"), 1}});
    line({{AddRow(content, pfFullName, "FullNameEdit", "Full Name", "FullNameZINGImage"), 1}});
    line({{AddRow(content, pfStreet, "StreetEdit", "Address", "StreetZINGImage"), 1}});
    line({{AddRow(content, pfCity, "CityEdit", "City", "CityZINGImage"), 1}});
    line({{AddRow(content, pfState, "StateEdit", "State", "StateZINGImage"), 1},
          {AddRow(content, pfZip, "ZipEdit", "Zip", "ZipZINGImage"), 1}});

    // date of birth and gender
    auto* dobRow = new QFrame(content);
    dobRow->setObjectName(QStringLiteral("DOBRow"));
    dobRow->setFixedHeight(34);
    dobRow->setStyleSheet(QStringLiteral("#DOBRow{background:white;border:1px solid %1;border-radius:8px;}")
                              .arg(Theme::Css(Theme::CardLine)));
    auto* dobLine = new QHBoxLayout(dobRow);
    dobLine->setContentsMargins(8, 0, 4, 0);
    FDOBEdit = new QDateEdit(dobRow);
    FDOBEdit->setObjectName(QStringLiteral("DOBEdit"));
    FDOBEdit->setCalendarPopup(true);
    // QDateEdit shows the special value text while the date equals the minimum, so kNoDate
    // displays "Date of Birth" in place of 1899.
    FDOBEdit->setMinimumDate(kNoDate);
    FDOBEdit->setSpecialValueText(QStringLiteral("Date of Birth"));
    FDOBEdit->setDisplayFormat(DateFormat());
    FDOBEdit->setDate(kNoDate);
    FDOBEdit->setFont(Theme::DesignFont(15));
    FDOBEdit->setFrame(false);
    UpdateDateLook();
    // The calendar's Show event is caught in eventFilter to move an unset date's calendar page.
    FDOBEdit->calendarWidget()->installEventFilter(this);
    FDOBEdit->installEventFilter(this);
    // FFilling keeps ShowFields' own setDate from counting as an edit or unlocking the editors.
    connect(FDOBEdit, &QDateEdit::dateChanged, this, [this] {
        UpdateDateLook();
        if (FFilling)
            return;
        TakeFields();
        SetEditorsEnabled(true); // a change of the date starts editing, like the edit button
    });
    dobLine->addWidget(FDOBEdit, 1);
    TFieldRow* gender = AddRow(content, pfGender, "GenderEdit", "Gender", "GenderZINGImage");
    auto* genderChoice = new TClickArea(gender);
    genderChoice->setObjectName(QStringLiteral("GenderCB"));
    genderChoice->setFixedSize(22, 30);
    genderChoice->SetPicture(UiPicture(QStringLiteral("chevron-down.svg"), QSize(16, 16), 4.0));
    genderChoice->setCursor(Qt::PointingHandCursor);
    // Locked fields offer no choices. The menu opens just below the chevron.
    connect(genderChoice, &TClickArea::Clicked, this, [this, genderChoice] {
        if (!EditorsEnabled())
            return;
        QMenu menu(this);
        for (const QString& choice : GenderChoices())
            menu.addAction(choice, this, [this, choice] { ChooseGender(choice); });
        menu.exec(MapToScreen(genderChoice, QPoint(0, genderChoice->height())));
    });
    gender->AddControl(genderChoice);
    auto* dobGender = new QHBoxLayout;
    dobGender->setSpacing(5);
    dobGender->addWidget(dobRow, 1);
    dobGender->addWidget(gender, 1);
    fields->addLayout(dobGender);

    line({{AddRow(content, pfMobile, "MobileEdit", "Mobile", "MobileZINGImage"), 1},
          {AddRow(content, pfWork, "WorkEdit", "Work", "WorkZINGImage"), 1},
          {AddRow(content, pfHome, "HomeEdit", "Home", "HomeZINGImage"), 1}});
    line({{AddRow(content, pfSSN, "SSNEdit", "Social Security", "SSNZINGImage"), 1}});
    line({{AddRow(content, pfDrivers, "DriverEdit", "Driver's License", "DriverZINGImage"), 1}});
    const char* emailEdits[] = {"Email1Edit", "Email2Edit", "Email3Edit", "Email4Edit", "Email5Edit", "Email6Edit"};
    const char* emailZings[] = {"Email1ZINGImage", "Email2ZINGImage", "Email3ZINGImage",
                                "Email4ZINGImage", "Email5ZINGImage", "Email6ZINGImage"};
    for (int i = 0; i < TPersonalInfo::EmailCount; ++i) {
        TFieldRow* row = AddRow(content, TField(pfEmail1 + i), emailEdits[i], "Email", emailZings[i]);
        line({{row, 1}});
        if (i >= 4)
            row->hide(); // the fifth and sixth are only carried through a save
    }
    fields->addStretch(1);
    FScroll->setWidget(content);
    column->addWidget(FScroll, 1);

    // the rules while typing
    const auto rule = [this](TField field, QString (*apply)(const QString&)) {
        QLineEdit* edit = Edit(field);
        connect(edit, &QLineEdit::textEdited, this, [this, edit, apply](const QString& text) {
            const QString ruled = apply(text);
            if (ruled != text) {
                const int caret = edit->cursorPosition();
                edit->setText(ruled);
                edit->setCursorPosition(qMin(caret, int(ruled.size())));
                TakeFields();
            }
        });
    };
    // The length limit stops typing past one character, and the rule adds the upper case.
    Edit(pfMiName)->setMaxLength(1);
    rule(pfMiName, &MiddleInitialRule);
    Edit(pfState)->setMaxLength(2);
    rule(pfState, &StateRule);
    for (int i = 0; i < TPersonalInfo::EmailCount; ++i)
        rule(TField(pfEmail1 + i), &EmailRule);
    for (TField tel : {pfMobile, pfWork, pfHome}) {
        // Telephones reject non-digits as they are typed. Zip only gets the digits keyboard hint,
        // so other characters are still accepted there.
        Edit(tel)->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit(tel)));
        Edit(tel)->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    Edit(pfZip)->setInputMethodHints(Qt::ImhDigitsOnly);

    // save and undo
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* undo = new TQMRectangle(page, QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("UndoBtn"));
    undo->SetFill(Theme::Muted);
    undo->setFixedHeight(36);
    connect(undo, &QAbstractButton::clicked, this, [this] { UndoBtnClick(); });
    auto* save = new TQMRectangle(page, QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("SaveBtn"));
    save->setFixedHeight(36);
    connect(save, &QAbstractButton::clicked, this, [this] { SaveBtnClick(); });
    buttons->addWidget(undo, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);

    FNav = new TNavRow(page);
    column->addWidget(FNav);
    connect(FNav->Browser(), &QAbstractButton::clicked, this, [this] { BrowserRectangleClick(); });
    connect(FNav->Places(), &QAbstractButton::clicked, this, [this] { DestinationRectangleClick(); });
    connect(FNav->Cards(), &QAbstractButton::clicked, this, [this] { CardsRectangleClick(); });
    FNav->SetCurrent(FNav->Personal());

    // The top bar's back action takes the same path as the Save button.
    WireTopBar(this, [this] { NavLeftLayoutClick(); });
}

QLineEdit* TPersonalInfoEditorForm::Edit(TField field) const { return FRows.at(field)->Edit(); }

void TPersonalInfoEditorForm::ClearFocus() { ClearFormFocus(this); }

// ---- model <-> window ------------------------------------------------------------------

void TPersonalInfoEditorForm::ShowFields()
{
    FFilling = true;
    const TPersonalInfo& info = FModel->Info();
    // The order must follow TField from pfFirstName to pfEmail6, because texts[i] goes into
    // Edit(TField(i)). The array in TakeFields must keep the same order.
    const QString texts[pfCount] = {info.FirstName, info.MiName, info.LastName, info.FullName, info.Street,
                                    info.City,      info.State,  info.Zip,      info.Mobile,   info.Work,
                                    info.Home,      info.SSN,    info.Drivers,  info.Gender,   info.Emails[0],
                                    info.Emails[1], info.Emails[2], info.Emails[3], info.Emails[4], info.Emails[5]};
    for (int i = 0; i < pfCount; ++i) {
        Edit(TField(i))->setText(texts[i]);
        // home(false) puts the caret at the start without selecting anything.
        Edit(TField(i))->home(false); // a long value shows its beginning
        FRows.at(TField(i))->UpdateCaption();
    }
    FDOBEdit->setDate(info.HasDob() ? FromDayNumber(info.Dob).date() : kNoDate);
    // FFilling is cleared only after every widget is set, so no handler copies a half-filled
    // window into the model.
    FFilling = false;
    UpdateLock();
}

void TPersonalInfoEditorForm::TakeFields()
{
    if (FFilling)
        return;
    TPersonalInfo& info = FModel->Info();
    QString* targets[pfCount] = {&info.FirstName, &info.MiName, &info.LastName,  &info.FullName,  &info.Street,
                                 &info.City,      &info.State,  &info.Zip,       &info.Mobile,    &info.Work,
                                 &info.Home,      &info.SSN,    &info.Drivers,   &info.Gender,    &info.Emails[0],
                                 &info.Emails[1], &info.Emails[2], &info.Emails[3], &info.Emails[4], &info.Emails[5]};
    for (int i = 0; i < pfCount; ++i)
        *targets[i] = Edit(TField(i))->text();
    const QDate dob = FDOBEdit->date();
    // The empty date stores 0, the "unset" value. Any other date is stored as the day number of
    // its midnight.
    info.Dob = dob == kNoDate ? 0 : ToDayNumber(QDateTime(dob, QTime(0, 0)));
}

void TPersonalInfoEditorForm::UpdateDateLook()
{
    // the caption colour while no date is set; the drop-down as a small chevron
    const QString chevron = AppPaths::ProgramFile(QStringLiteral("images/chevron-down.svg"));
    // The style sheet is rebuilt on every date change so that the text colour follows whether a
    // date is set.
    FDOBEdit->setStyleSheet(
        QStringLiteral("QDateEdit{background:transparent;color:%1;border:none;}"
                       "QDateEdit::drop-down{border:none;width:22px;background:transparent;}"
                       "QDateEdit::down-arrow{image:url(%2);width:14px;height:14px;}")
            .arg(Theme::Css(FDOBEdit->date() == kNoDate ? Theme::Muted : Theme::Ink), chevron));
}

void TPersonalInfoEditorForm::UpdateLock()
{
    // The lock follows the model's flag, and the edit button is visible only while the fields are
    // locked.
    const bool locked = !FModel->EditorsEnabled();
    for (auto& [field, row] : FRows)
        row->SetLocked(locked);
    FDOBEdit->setReadOnly(locked);
    FDOBEdit->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    FEditBtn->setVisible(locked);
}

void TPersonalInfoEditorForm::LoadFromDB()
{
    QString error;
    // A failed load still runs ShowFields, so the window shows whatever the model holds.
    if (!FModel->Load(&error))
        ShowErrorMessage(error);
    ShowFields();
}

QString TPersonalInfoEditorForm::GetState()
{
    // Each query first copies the window into the model, so the answer covers text typed since the
    // last edit signal.
    TakeFields();
    return FModel->GetState();
}

bool TPersonalInfoEditorForm::WasChanges()
{
    TakeFields();
    return FModel->WasChanges();
}

bool TPersonalInfoEditorForm::DataEmpty()
{
    TakeFields();
    return FModel->DataEmpty();
}

void TPersonalInfoEditorForm::SetEditorsEnabled(bool value)
{
    FModel->SetEditorsEnabled(value);
    UpdateLock();
}

void TPersonalInfoEditorForm::SetFullName()
{
    TakeFields();
    // Only an empty full name with both first and last name given is filled in. The model is
    // updated again because setText emits no textEdited.
    const QString full = ComposeFullName(FModel->Info());
    if (full != FModel->Info().FullName) {
        Edit(pfFullName)->setText(full);
        FRows.at(pfFullName)->UpdateCaption();
        TakeFields();
    }
}

void TPersonalInfoEditorForm::ZINGModeOn(bool) {}

// There are three outcomes. With no changes, yesProc runs. If the answer is not yes, noProc runs
// and nothing is saved. If the answer is yes, the model is saved and yesProc runs. A failed save
// runs neither follow-up.
void TPersonalInfoEditorForm::StoreToDB(const std::function<void()>& yesProc, const std::function<void()>& noProc)
{
    if (!WasChanges()) {
        if (yesProc)
            yesProc();
        return;
    }
    if (Ask(this, QStringLiteral("Save Changes in Personal Information?")) != mrYes) {
        if (noProc)
            noProc();
        return;
    }
    QString error;
    if (!FModel->Save(&error)) {
        ShowErrorMessage(error); // the window stays with the typed values
        return;
    }
    if (yesProc)
        yesProc();
}

// ---- typing, copying ---------------------------------------------------------------------

void TPersonalInfoEditorForm::Zing(const QString& text)
{
    ClearFocus();
    // The same action follows yes and no, so the value is typed whether or not the changes were
    // saved, but not after a failed save.
    const auto type = [this, text] {
        const TZingResult result = Keystrokes().Zing(text);
        if (result == TZingResult::zrTyped || result == TZingResult::zrClipboardOnly)
            ShowBaseHint(QStringLiteral("Copied"));
        if (InAppBrowser().Exists())
            BrowserRectangleClick();
    };
    StoreToDB(type, type);
}

void TPersonalInfoEditorForm::CopyField(TField field)
{
    const QString text = Edit(field)->text();
    if (text.isEmpty())
        return;
    FClipboard.Put(text); // marked secret; taken off after 30 s while still there
    ShowBaseHint(QStringLiteral("Copy to Clipboard"));
}

void TPersonalInfoEditorForm::ChooseGender(const QString& choice)
{
    Edit(pfGender)->setText(choice);
    FRows.at(pfGender)->UpdateCaption();
    TakeFields();
}

// ---- navigation ----------------------------------------------------------------------------

void TPersonalInfoEditorForm::NavLeftLayoutClick()
{
    ClearFocus();
    // Both answers close the window, so a refusal discards the changes through done.
    const auto close = [this] { done(mrCancel); };
    StoreToDB(close, close);
}

// Save does not write directly. It takes the back path, which asks first.
void TPersonalInfoEditorForm::SaveBtnClick() { NavLeftLayoutClick(); }

// Closes without StoreToDB, and done then wipes the unsaved values.
void TPersonalInfoEditorForm::UndoBtnClick()
{
    ClearFocus();
    done(mrCancel);
}

// Escape and window close take the back path too, so changes are still offered for saving.
void TPersonalInfoEditorForm::reject() { NavLeftLayoutClick(); }

void TPersonalInfoEditorForm::DestinationRectangleClick()
{
    ClearFocus();
    const auto close = [this] { done(mrCancel); };
    StoreToDB(close, close);
}

void TPersonalInfoEditorForm::BrowserRectangleClick()
{
    ClearFocus();
    // Pending events are handled before the question.
    QCoreApplication::processEvents();
    // With no follow-up, the window stays open after the question.
    StoreToDB({}, {});
}

void TPersonalInfoEditorForm::CardsRectangleClick()
{
    ClearFocus();
    // The QPointer lets the follow-up skip the challenge if the window is gone by then.
    QPointer<TPersonalInfoEditorForm> self(this);
    const auto challenge = [self] {
        if (self)
            self->CardsChallenge();
    };
    StoreToDB(challenge, challenge);
}

void TPersonalInfoEditorForm::EditBtnClick() { SetEditorsEnabled(true); }

void TPersonalInfoEditorForm::CardsChallenge()
{
    // the cards ask for three 4x6 grids with 3 own faces each
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm4x6);
    HideOnTimer(); // the challenge takes this window's place
    QPointer<TPersonalInfoEditorForm> self(this);
    // The callback checks self because the window may already be destroyed when the result
    // arrives. The splash settings are reloaded whatever the outcome, and only a pass opens the
    // cards.
    ChallengeRunner().Run(this, [self](bool passed) {
        try {
            Model::LibraryManager().LoadUserSplashScreenSettings();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TPersonalInfoEditorForm.CardsChallenge error: ") + QString::fromUtf8(e.what()));
        }
        if (self && passed)
            self->ShowCards();
    });
    // The window closes right after Run returns.
    if (self)
        done(mrYes); // whether or not the challenge was passed
}

void TPersonalInfoEditorForm::ShowCards()
{
    if (CardsForm && CardsForm->IsRunningModal())
        return; // the card list lies beneath this window: closing this one returns to it
    if (!CardsForm) {
        auto* cards = new TCardsForm;
        cards->ZINGModeOn(true);
    }
    // This window stays hidden while the card list runs modally and is shown again when the list
    // returns.
    HideOnTimer();
    RunModal(CardsForm);
    CancelHideOnTimer();
    show();
}

// ---- showing and events ------------------------------------------------------------------

void TPersonalInfoEditorForm::FormShow()
{
    TBaseForm::FormShow();
    if (!FNeedsLoad)
        return; // back after a question or the lock: what the user typed stays
    FNeedsLoad = false;
    LoadFromDB(); // a kept instance shows what is stored now
    // A reload also scrolls back to the first field.
    FScroll->verticalScrollBar()->setValue(0);
}

void TPersonalInfoEditorForm::done(int result)
{
    // The next FormShow then rereads the database.
    FNeedsLoad = true;
    // nothing of the personal data stays behind in a window that is not shown
    FModel->Forget();
    // Rewriting the fields after Forget leaves the widgets holding what the model now holds.
    ShowFields();
    TBaseForm::done(result);
}

bool TPersonalInfoEditorForm::eventFilter(QObject* watched, QEvent* e)
{
    // A double-click on any field copies its text.
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (const auto& [field, row] : FRows)
            if (row->Edit() == watched) {
                CopyField(field);
                break;
            }
    }
    // Events come while the page is still being built: only rows that exist.
    const auto isEdit = [this, watched](TField field) {
        const auto it = FRows.find(field);
        return it != FRows.end() && it->second->Edit() == watched;
    };
    // Leaving the first or last name composes the full name when it is still empty.
    if (e->type() == QEvent::FocusOut && (isEdit(pfFirstName) || isEdit(pfLastName)))
        SetFullName();
    // FDOBEdit is null while the page is still being built, hence the check before using it.
    if (FDOBEdit && e->type() == QEvent::Show && watched == FDOBEdit->calendarWidget() && FDOBEdit->date() == kNoDate) {
        // an unset date opens the calendar thirty years back instead of in 1899
        const QDate start = QDate::currentDate().addYears(-30);
        FDOBEdit->calendarWidget()->setCurrentPage(start.year(), start.month());
    }
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
