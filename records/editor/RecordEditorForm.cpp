/*
 * Builds and runs the destination editor: a scrolling column of field rows (name and primary
 * address, credentials, further addresses, and a hidden block of fields that only carry data), a
 * bar of mode tiles, a navigation row, Undo and Save, and a top bar with help. Every row is made
 * through AddRow and kept in FRows; Edit finds a field by its name, Row a row by its row name, and
 * FindFieldEdits caches the fields a load and a save use in FFieldEdits. Sub-windows are run while
 * the editor hides itself on a timer, and ComeBack shows it again once they end. The back arrow,
 * the top picture and Export pass through CheckSavingScriptBeforeDoThis first, while Undo closes
 * with mrOk at once.
 */
#include "records/editor/RecordEditorForm.h"

#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/settings/IqueModeForm.h"
#include "core/ProgramExit.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/launch/ChromeBrowser.h"
#include "core/model/Model.h"
#include "core/script/ScriptParser.h"
#include "core/services/InAppBrowserService.h"
#include "core/services/KeystrokeService.h"
#include "core/text/ClipboardService.h"
#include "core/ui/DialogButtonRow.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/FormPlacement.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/CardsForm.h"
#include "records/cards/FieldRows.h"
#include "records/editor/DestinationDefaults.h"
#include "records/editor/DestinationFilesSeam.h"
#include "records/editor/DestinationStore.h"
#include "records/editor/EditorWidgets.h"
#include "records/editor/NameHintOverlay.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/editor/RecordEditor2.h"
#include "records/main/DestinationOpening.h"
#include "records/main/RecordsForm.h"
#include "records/passwords/PasscodeForm.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRecipe.h"
#include "records/personal/PersonalInfoEditorForm.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qm {

namespace {

// Set at the end of construction, once the page and its cached fields exist; the destructor clears
// it only while it still points at this editor.
TRecordEditorForm* gInstance = nullptr;

// The first letter is the Cyrillic capital Es (U+0421), as the notice has always read.
const QString kCopiedToClipboard = QStringLiteral("\u0421opied to clipboard");

// Shown whenever the address rows are hidden: UrlExpandButtonClick swaps the two groups.
const QStringList kCredentialRows = {QStringLiteral("UserNameRectangle"), QStringLiteral("EmailRectangle"),
                                     QStringLiteral("PhoneRectangle"), QStringLiteral("PassRectangle"),
                                     QStringLiteral("TertiaryIdRectangle")};
// Hidden at creation, so the credential rows are what the editor first shows.
const QStringList kAddressRows = {QStringLiteral("MobiUrlRectangle"), QStringLiteral("SecondUrlRectangle"),
                                  QStringLiteral("AppRectangle"), QStringLiteral("TetriaryUrlRectangle"),
                                  QStringLiteral("TetriaryFieldRectangle")};
// The fields that take clicks only through the page's click routing.
const QStringList kRoutedFields = {QStringLiteral("NameEdit"),     QStringLiteral("UrlEdit"),
                                   QStringLiteral("UserNameEdit"), QStringLiteral("EmailEdit"),
                                   QStringLiteral("PhoneEdit"),    QStringLiteral("PassEdit"),
                                   QStringLiteral("TertiaryIdEdit")};
// The fields whose first letter is lower-cased while typing.
const QStringList kLowerFirstFields = {QStringLiteral("MobiUrlEdit"), QStringLiteral("SecondUrlEdit"),
                                       QStringLiteral("TertiaryUrlEdit"), QStringLiteral("TetriaryFieldEdit"),
                                       QStringLiteral("EmailEdit")};

// Every line of the editor's log goes through LogFileAdd.
void Log(const QString& text) { LogFileAdd(text); }

} // namespace

TRecordEditorForm* TRecordEditorForm::Instance() { return gInstance; }

// A static std::function, so it can be reassigned; callers compare its result with mrYes, and any
// other value counts as No.
std::function<int(QWidget*, const QString&)> TRecordEditorForm::Ask = [](QWidget* form, const QString& text) {
    return ShowDialogYesNo({}, form, text, {});
};
// ShowSubWindow and the personal and card windows run their dialogs through this, by default exec,
// and get its result back.
std::function<int(QDialog*)> TRecordEditorForm::RunModal = [](QDialog* dialog) { return dialog->exec(); };

// ---- creation --------------------------------------------------------------------------------

TRecordEditorForm::TRecordEditorForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("RecordEditorForm"))
{
    Log(QStringLiteral("TRecordEditorForm.FormCreate"));
    // The handler clears FCapitalizeTag when the timer fires; PasswordFirstLetterRule sets the tag
    // and starts the timer for 30 seconds, and while the tag is set the rule does not apply again.
    FCapitalizeTimer = UiClock().CreateTimer();
    FCapitalizeTimer->SetHandler([this] { FCapitalizeTag = 0; });
    // BuildPage must come first: FindFieldEdits looks up the rows it made and asserts each one was
    // found.
    BuildPage();
    FindFieldEdits();
    gInstance = this;
    // The contact page is given this editor and is made after gInstance is set.
    FContactPage = new TRecordEditor1Form(this);
    // parked until it is shown: a window takes the place and size of the
    // windows made last, and the page, made after the editor, has neither yet
    FContactPage->move(kParkedLeft, 0);

    FEditMode = emNew;
    // ltDefault matches none of the three login types, so no credential row starts highlighted.
    SetUserEmailState(ltDefault);
    FPosSB->hide();
    NeedBrowserNewTask = false;
    ExecuteDestination = false;
    FHint->hide();
    FLastPassPattern.clear();
    SetHidePass(false);
    FStartRecordName.clear();
    // Sets the flag and redraws the Auto tile only when its shown state differs.
    SetAutoLogin(false);
    FStoredState.clear();
    // Row is looked up by row name; every name in kAddressRows is made in BuildPage, so none of
    // these lookups returns null.
    for (const QString& name : kAddressRows)
        Row(name)->hide();
    // In emNew, Delete and Export are hidden and Import is shown.
    UpdateModeButtons();
    FinishCreate();
}

TRecordEditorForm::~TRecordEditorForm()
{
    Log(QStringLiteral("TRecordEditorForm.FormDestroy"));
    // The contact page is freed through FreeForm while it still exists; the QPointer reads null
    // once it has gone.
    if (FContactPage) {
        TRecordEditor1Form* page = FContactPage.data();
        FreeForm(page);
    }
    if (gInstance == this)
        gInstance = nullptr;
}

// The caption object name comes from the field name, so "UserNameEdit" gives "UserNameLabel".
// Every row's field gets this form's event filter, which eventFilter then uses for focus,
// double-click and input-method handling.
TEditorRow* TRecordEditorForm::AddRow(QWidget* parent, const QString& rowName, const QString& editName,
                                      const QString& caption)
{
    QString captionName = editName;
    captionName.replace(QLatin1String("Edit"), QLatin1String("Label"));
    auto* row = new TEditorRow(parent, rowName, editName, caption, captionName);
    QLineEdit* edit = row->Edit();
    edit->installEventFilter(this);
    // Routed fields start refusing clicks; they take them only once the router or the name hint
    // makes the row clickable, and eventFilter turns that off again when they lose focus.
    if (!kRoutedFields.contains(editName))
        row->SetClickable(true);
    if (kLowerFirstFields.contains(editName))
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { LowerFirstLetter(edit); });
    FRows << row;
    return row;
}

void TRecordEditorForm::BuildPage()
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setObjectName(QStringLiteral("MainLayout"));
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    QVBoxLayout* rows = nullptr;
    FScroll = NewRowsScroll(page, FContent, rows, 5);

    // name and primary address
    TEditorRow* name = AddRow(FContent, QStringLiteral("NameRectangle"), QStringLiteral("NameEdit"),
                              QStringLiteral("Destination name"));
    // The name field alone gets the larger bold font.
    name->Edit()->setFont(Theme::DesignFont(16, true));
    rows->addWidget(name);
    TEditorRow* url = AddRow(FContent, QStringLiteral("UrlRectangle"), QStringLiteral("UrlEdit"),
                             QStringLiteral("Primary Web Address"));
    // Each button's click is connected as it is added; the picture and tooltip go to AddButton and
    // are not kept.
    connect(url->AddButton(QStringLiteral("PrimaryUrlEditRectangle"), QStringLiteral("wand.svg"),
                           QStringLiteral("Fill in what is empty")),
            &TClickArea::Clicked, this, [this] { UrlBtnClick(); });
    connect(url->AddButton(QStringLiteral("UrlPasteRectangle"), QStringLiteral("face-paste.svg"), QStringLiteral("Paste")),
            &TClickArea::Clicked, this, [this] { PasteUrlFromClipboard(Edit(QStringLiteral("UrlEdit"))); });
    connect(url->AddButton(QStringLiteral("UrlExpandButton"), QStringLiteral("chevron-down.svg"),
                           QStringLiteral("More addresses")),
            &TClickArea::Clicked, this, [this] { UrlExpandButtonClick(); });
    rows->addWidget(url);

    // credential rows
    TEditorRow* user = AddRow(FContent, QStringLiteral("UserNameRectangle"), QStringLiteral("UserNameEdit"),
                              QStringLiteral("Username"));
    FUserRow = user;
    connect(user->AddButton(QStringLiteral("UserNameEditRectangle"), QStringLiteral("generate.svg"),
                            QStringLiteral("Make up a user name")),
            &TClickArea::Clicked, this, [this] { UserNameEditRectangleClick(); });
    connect(user->AddButton(QStringLiteral("UserNameCopyImage"), QStringLiteral("type-value.svg"),
                            QStringLiteral("Type it into the other window")),
            &TClickArea::Clicked, this, [this] { Zing(Edit(QStringLiteral("UserNameEdit"))->text()); });
    connect(user, &TEditorRow::CaptionClicked, this, [this] { DialogChangeUserEmailState(ltLogin); });
    rows->addWidget(user);
    TEditorRow* email = AddRow(FContent, QStringLiteral("EmailRectangle"), QStringLiteral("EmailEdit"),
                               QStringLiteral("Email"));
    FEmailRow = email;
    email->Edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(email->AddButton(QStringLiteral("EmailEditRectangle"), QStringLiteral("chevron-down.svg"),
                             QStringLiteral("Your e-mail addresses")),
            &TClickArea::Clicked, this, [this] { EmailEditRectangleClick(); });
    connect(email->AddButton(QStringLiteral("EmailCopyImage"), QStringLiteral("type-value.svg"),
                             QStringLiteral("Type it into the other window")),
            &TClickArea::Clicked, this, [this] { Zing(Edit(QStringLiteral("EmailEdit"))->text()); });
    connect(email, &TEditorRow::CaptionClicked, this, [this] { DialogChangeUserEmailState(ltEmail); });
    rows->addWidget(email);
    TEditorRow* phone = AddRow(FContent, QStringLiteral("PhoneRectangle"), QStringLiteral("PhoneEdit"),
                               QStringLiteral("Phone"));
    FPhoneRow = phone;
    phone->Edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(phone->AddButton(QStringLiteral("PhoneEditRectangle"), QStringLiteral("chevron-down.svg"),
                             QStringLiteral("Your telephone numbers")),
            &TClickArea::Clicked, this, [this] { PhoneEditRectangleClick(); });
    connect(phone->AddButton(QStringLiteral("PhoneCopyImage"), QStringLiteral("type-value.svg"),
                             QStringLiteral("Type it into the other window")),
            &TClickArea::Clicked, this, [this] { Zing(Edit(QStringLiteral("PhoneEdit"))->text()); });
    connect(phone, &TEditorRow::CaptionClicked, this, [this] { DialogChangeUserEmailState(ltTel); });
    rows->addWidget(phone);
    TEditorRow* pass = AddRow(FContent, QStringLiteral("PassRectangle"), QStringLiteral("PassEdit"),
                              QStringLiteral("Passcode"));
    TClickArea* generate = pass->AddButton(QStringLiteral("PassEditRectangle"), QStringLiteral("generate.svg"),
                                           QStringLiteral("Generate"));
    generate->hide(); // passwords come from the defaults and the renewal dialog
    connect(generate, &TClickArea::Clicked, this, [this] { PassEditRectangleClick(); });
    FGenerateButton = generate;
    FHidePassButton = pass->AddButton(QStringLiteral("HidePassRectangle"), QStringLiteral("eye.svg"),
                                      QStringLiteral("Show or hide the passcode"));
    connect(FHidePassButton, &TClickArea::Clicked, this, [this] { HidePassRectangleClick(); });
    connect(pass->AddButton(QStringLiteral("PassCopyImage"), QStringLiteral("type-value.svg"),
                            QStringLiteral("Type it into the other window")),
            &TClickArea::Clicked, this, [this] { Zing(Edit(QStringLiteral("PassEdit"))->text()); });
    // FPassTag holds the password's length after each user edit; PasswordFirstLetterRule applies
    // only while it is 0.
    connect(pass->Edit(), &QLineEdit::textEdited, this, [this] { FPassTag = int(Edit(QStringLiteral("PassEdit"))->text().size()); });
    rows->addWidget(pass);
    TEditorRow* tertiaryId = AddRow(FContent, QStringLiteral("TertiaryIdRectangle"), QStringLiteral("TertiaryIdEdit"),
                                    QStringLiteral("Tertiary ID"));
    connect(tertiaryId->AddButton(QStringLiteral("TertiaryIdCopyImage"), QStringLiteral("type-value.svg"),
                                  QStringLiteral("Type it into the other window")),
            &TClickArea::Clicked, this, [this] { Zing(Edit(QStringLiteral("TertiaryIdEdit"))->text()); });
    rows->addWidget(tertiaryId);

    // address rows
    TEditorRow* mobi = AddRow(FContent, QStringLiteral("MobiUrlRectangle"), QStringLiteral("MobiUrlEdit"),
                              QStringLiteral("Mobile Web"));
    connect(mobi->AddButton(QStringLiteral("MobilUrlRectangle"), QStringLiteral("face-paste.svg"), QStringLiteral("Paste")),
            &TClickArea::Clicked, this, [this] { PasteUrlFromClipboard(Edit(QStringLiteral("MobiUrlEdit"))); });
    rows->addWidget(mobi);
    TEditorRow* second = AddRow(FContent, QStringLiteral("SecondUrlRectangle"), QStringLiteral("SecondUrlEdit"),
                                QStringLiteral("2nd URL"));
    connect(second->AddButton(QStringLiteral("SecondaryUrlEditRectangle"), QStringLiteral("face-paste.svg"),
                              QStringLiteral("Paste")),
            &TClickArea::Clicked, this, [this] { PasteUrlFromClipboard(Edit(QStringLiteral("SecondUrlEdit"))); });
    rows->addWidget(second);
    // The linked application row's field is named AppLabel; being read-only with no focus, it only
    // displays the value.
    TEditorRow* app = AddRow(FContent, QStringLiteral("AppRectangle"), QStringLiteral("AppLabel"),
                             QStringLiteral("Linked App"));
    app->Edit()->setReadOnly(true);
    app->Edit()->setFocusPolicy(Qt::NoFocus);
    rows->addWidget(app);
    TEditorRow* tertiaryUrl = AddRow(FContent, QStringLiteral("TetriaryUrlRectangle"), QStringLiteral("TertiaryUrlEdit"),
                                     QStringLiteral("Tertiary URL"));
    connect(tertiaryUrl->AddButton(QStringLiteral("TertiaryUrlEditRectangle"), QStringLiteral("face-paste.svg"),
                                   QStringLiteral("Paste")),
            &TClickArea::Clicked, this, [this] { PasteUrlFromClipboard(Edit(QStringLiteral("TertiaryUrlEdit"))); });
    rows->addWidget(tertiaryUrl);
    rows->addWidget(AddRow(FContent, QStringLiteral("TetriaryFieldRectangle"), QStringLiteral("TetriaryFieldEdit"),
                           QStringLiteral("Tertiary Field")));

    // fields that carry data but are never shown
    FHiddenLayout = new QWidget(FContent);
    FHiddenLayout->setObjectName(QStringLiteral("HiddenLayout"));
    auto* hidden = new QVBoxLayout(FHiddenLayout);
    for (const auto& [rowName, editName] :
         {std::pair{QStringLiteral("SecondUserRectangle"), QStringLiteral("SecondUserEdit")},
          std::pair{QStringLiteral("POBoxRectangle"), QStringLiteral("POBoxEdit")},
          std::pair{QStringLiteral("POCityRectangle"), QStringLiteral("POCityEdit")},
          std::pair{QStringLiteral("PoStateRectangle"), QStringLiteral("PoStateEdit")},
          std::pair{QStringLiteral("PoZipRectangle"), QStringLiteral("PoZipEdit")}})
        hidden->addWidget(AddRow(FHiddenLayout, rowName, editName, QString()));
    FPosSB = new QSpinBox(FHiddenLayout);
    FPosSB->setObjectName(QStringLiteral("PosSB"));
    // The position accepts 0 to 1000.
    FPosSB->setRange(0, 1000);
    hidden->addWidget(FPosSB);
    FIsDefaultCB = new QCheckBox(FHiddenLayout);
    FIsDefaultCB->setObjectName(QStringLiteral("IsDefaultCB"));
    hidden->addWidget(FIsDefaultCB);
    FGroupLabel = new QLabel(FHiddenLayout);
    FGroupLabel->setObjectName(QStringLiteral("GroupLabel"));
    hidden->addWidget(FGroupLabel);
    FIqueModeLabel = new QLabel(QStringLiteral("3x3"), FHiddenLayout);
    FIqueModeLabel->setObjectName(QStringLiteral("IqueModeLabel"));
    // The tag starts as im33New, matching the label's "3x3".
    FIqueModeTag = int(im33New);
    hidden->addWidget(FIqueModeLabel);
    FUpdPassLabel = new QLabel(QStringLiteral("Update Code"), FHiddenLayout);
    FUpdPassLabel->setObjectName(QStringLiteral("UpdPassLabel"));
    hidden->addWidget(FUpdPassLabel);
    FHiddenLayout->hide();
    rows->addStretch(1);
    FScroll->setWidget(FContent);
    column->addWidget(FScroll, 1);

    // the mode bar
    auto* modeBar = new QWidget(page);
    modeBar->setObjectName(QStringLiteral("ModeLayout"));
    auto* modeLine = new QHBoxLayout(modeBar);
    modeLine->setContentsMargins(0, 0, 0, 0);
    modeLine->setSpacing(5);
    // Makes a 50 by 46 tile with the given object name, picture and caption, connects its click to
    // action and appends it to the mode bar in call order.
    const auto tile = [&](const QString& tileName, const QString& picture, const QString& caption,
                          const std::function<void()>& action) {
        auto* t = new TToolTile(modeBar, tileName, picture, caption);
        t->setFixedSize(50, 46);
        connect(t, &QAbstractButton::clicked, this, action);
        modeLine->addWidget(t);
        return t;
    };
    FIqueModeTile = tile(QStringLiteral("IqueModeEditRectangle"), QStringLiteral("shield.svg"), QStringLiteral("3x3"),
                         [this] { IqueModeRectangleClick(); });
    FIqueModeTile->setToolTip(QStringLiteral("Challenge before opening"));
    FRenewTile = tile(QStringLiteral("UpdPassEditRectangle"), QStringLiteral("renew.svg"), QStringLiteral("Renew"),
                      [this] { UpdPassRectangleClick(); });
    FAutoTile = tile(QStringLiteral("AutoBtn"), QStringLiteral("auto-off.svg"), QStringLiteral("Auto"),
                     [this] { AutoBtnClick(); });
    FAutoTile->setToolTip(QStringLiteral("Sign in automatically"));
    FExportTile = tile(QStringLiteral("ExportBtn"), QStringLiteral("export.svg"), QStringLiteral("Export"),
                       [this] { ExportBtnClick(); });
    // The contact tile is kept in no member; it is always visible.
    tile(QStringLiteral("Page2Btn"), QStringLiteral("contact.svg"), QStringLiteral("Contact"), [this] { Page2BtnClick(); });
    FDeleteTile = tile(QStringLiteral("DeleteBtn"), QStringLiteral("face-bin.svg"), QStringLiteral("Delete"),
                       [this] { DeleteBtn1Click(); });
    FImportTile = tile(QStringLiteral("ImportBtn"), QStringLiteral("import.svg"), QStringLiteral("Import"),
                       [this] { ImportBtnClick(); });
    modeLine->addStretch(1);
    column->addWidget(modeBar);

    // the navigation row, as in the card and personal windows
    auto* navBar = new TNavRow(page);
    connect(navBar->Browser(), &QAbstractButton::clicked, this, [this] { BrowserRectangleClick(); });
    connect(navBar->Places(), &QAbstractButton::clicked, this, [this] { DestinationRectangleClick(); });
    connect(navBar->Personal(), &QAbstractButton::clicked, this, [this] { PersonalRectangleClick(); });
    connect(navBar->Cards(), &QAbstractButton::clicked, this, [this] { CardsRectangleClick(); });
    column->addWidget(navBar);

    // Undo and Save
    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("SaveBtn"));
    // Undo closes at once and drops the changes, without the question the
    // back arrow asks: its picture must not look like that arrow.
    if (auto* undoImage = buttons.Undo->findChild<QLabel*>(QStringLiteral("UndoImage")))
        undoImage->setPixmap(UiPicture(QStringLiteral("undo-changes.svg"), QSize(26, 26), 4.0));
    buttons.Undo->setToolTip(QStringLiteral("Undo: close without saving the changes"));
    buttons.Save->setToolTip(QStringLiteral("Save and close"));
    connect(buttons.Undo, &QAbstractButton::clicked, this, [this] { UndoBtnClick(); });
    // Save runs the same path as the back arrow, including the check before leaving.
    connect(buttons.Save, &QAbstractButton::clicked, this, [this] { NavLeftLayoutClick(); });

    // pickers over the rows
    FEmailsCB = new TDropList(page, QStringLiteral("EmailsCB"));
    // Only the index is passed on; the chosen text is read by the handler.
    connect(FEmailsCB, &TDropList::Chosen, this, [this](int index, const QString&) { EmailsCBChange(index); });
    FPhoneCB = new TDropList(page, QStringLiteral("PhoneCB"));
    connect(FPhoneCB, &TDropList::Chosen, this, [this](int index, const QString&) { PhoneCBChange(index); });

    // the top bar: back arrow, top picture, help
    TTopBar* top = TopBar();
    connect(top->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(top->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });
    // The help button is appended to the layout of the widget that holds the right-hand arrow, so
    // it sits in the same banner row.
    auto* banner = static_cast<QHBoxLayout*>(top->NavRigth()->parentWidget()->layout());
    auto* help = new TClickArea(top->NavRigth()->parentWidget());
    help->setObjectName(QStringLiteral("HelpImage"));
    help->SetPicture(UiPicture(QStringLiteral("help-small.svg"), QSize(24, 24)));
    help->setFixedWidth(34);
    help->setToolTip(QStringLiteral("Help"));
    connect(help, &TClickArea::Clicked, this, [this] { HelpImageClick(); });
    banner->addWidget(help);

    // The field list is given as a function, so it is built anew from the current rows each time
    // the router asks.
    FRouter = new TTouchRouter(
        FContent,
        [this] {
            QList<QWidget*> fields;
            for (const QString& n :
                 {QStringLiteral("NameEdit"), QStringLiteral("UrlEdit"), QStringLiteral("MobiUrlEdit"),
                  QStringLiteral("SecondUrlEdit"), QStringLiteral("TertiaryUrlEdit"), QStringLiteral("TertiaryIdEdit"),
                  QStringLiteral("UserNameEdit"), QStringLiteral("PhoneEdit"), QStringLiteral("EmailEdit"),
                  QStringLiteral("PassEdit")})
                fields << Edit(n);
            return fields;
        },
        [this](QWidget* field) { FocusField(field); });
    // For the default destination the name and primary address refuse routed clicks; other fields
    // and other destinations are unaffected.
    FRouter->Refuse = [this](QWidget* field) {
        return IsDefaultDestination() &&
               (field == Edit(QStringLiteral("NameEdit")) || field == Edit(QStringLiteral("UrlEdit")));
    };

    // The overlay is placed from NameRowInWindow and the layout scale, both read through callbacks
    // when it asks.
    FHint = new TNameHintOverlay(
        this, [this] { return NameRowInWindow(); }, [this] { return LayoutScale(); });
    connect(FHint, &TNameHintOverlay::NameRowClicked, this, [this] {
        // The name row is made clickable before it is focused, since the name is a routed field
        // that otherwise refuses clicks.
        Row(QStringLiteral("NameRectangle"))->SetClickable(true);
        ScaledArea()->FocusControl(Edit(QStringLiteral("NameEdit")));
        ShowKeyboard(Edit(QStringLiteral("NameEdit")));
    });
}

// Maps the name row from page coordinates through the page's graphics proxy into the scene, then
// into the scaled view, then into this window. Without a proxy the page is not in the scene and an
// empty rectangle is returned.
QRect TRecordEditorForm::NameRowInWindow() const
{
    TEditorRow* row = Row(QStringLiteral("NameRectangle"));
    QWidget* page = ScaledArea()->Page();
    QGraphicsProxyWidget* proxy = page->graphicsProxyWidget();
    if (!proxy)
        return {};
    const QRectF inPage(row->mapTo(page, QPoint(0, 0)), row->size());
    const QPolygonF scene = proxy->mapToScene(inPage);
    const QRect inView = ScaledArea()->mapFromScene(scene).boundingRect();
    return QRect(ScaledArea()->viewport()->mapTo(this, inView.topLeft()), inView.size());
}

// ---- controls ----------------------------------------------------------------------------------

QLineEdit* TRecordEditorForm::Edit(const QString& name) const
{
    // (asked for about a hundred times in a load and a save: the row's own
    // copy of the name is compared, not a copy of the field's)
    for (TEditorRow* row : FRows)
        if (row->EditName() == name)
            return row->Edit();
    // An unknown name gives null; callers in this file always pass names that BuildPage makes.
    return nullptr;
}

// The Latin-1 overload lets FindFieldEdits look names up from plain C strings without making a
// QString for each.
QLineEdit* TRecordEditorForm::Edit(QLatin1StringView name) const
{
    for (TEditorRow* row : FRows)
        if (row->EditName() == name)
            return row->Edit();
    return nullptr;
}

void TRecordEditorForm::FindFieldEdits()
{
    // The order must match the TFieldEdit enumeration: FieldEdit reads FFieldEdits by that index.
    static const char* const kNames[] = {"NameEdit",       "UrlEdit",           "MobiUrlEdit",  "SecondUrlEdit",
                                         "TertiaryUrlEdit", "TetriaryFieldEdit", "UserNameEdit", "SecondUserEdit",
                                         "EmailEdit",      "PhoneEdit",         "PassEdit",     "TertiaryIdEdit",
                                         "AppLabel",       "POBoxEdit",         "POCityEdit",   "PoStateEdit",
                                         "PoZipEdit"};
    // Only the count is checked at compile time; a swapped name would still compile.
    static_assert(std::size(kNames) == feCount);
    for (int f = 0; f < feCount; ++f) {
        FFieldEdits[f] = Edit(QLatin1String(kNames[f]));
        // Each name must exist among the rows; a missing one trips the assertion in debug builds
        // and leaves a null entry otherwise.
        Q_ASSERT(FFieldEdits[f]);
    }
}

// Matches the row's object name, such as "NameRectangle", unlike Edit, which matches the field
// name.
TEditorRow* TRecordEditorForm::Row(const QString& name) const
{
    for (TEditorRow* row : FRows)
        if (row->objectName() == name)
            return row;
    return nullptr;
}

TRecordEditor1Form* TRecordEditorForm::ContactPage() const { return FContactPage.data(); }

template <class T>
T TRecordEditorForm::FoundControl(const QString& name) const
{
    // A cached entry is used only while it still points to a control of type T; a destroyed or
    // differently typed one falls through to a fresh search.
    const auto kept = FFoundControls.constFind(name);
    if (kept != FFoundControls.cend())
        if (T control = qobject_cast<T>(kept->data()))
            return control;
    T control = FindControl<T>(name);
    // Only found controls are cached, so a missing name is searched again on every call.
    if (control)
        FFoundControls.insert(name, control);
    return control;
}

TToolTile* TRecordEditorForm::Tile(const QString& name) const { return FoundControl<TToolTile*>(name); }
TClickArea* TRecordEditorForm::Button(const QString& name) const { return FoundControl<TClickArea*>(name); }

// ---- edit mode and buttons -------------------------------------------------------------------------

void TRecordEditorForm::SetEditMode(TEditMode mode)
{
    // The tiles follow the mode at once, so callers need not refresh them.
    FEditMode = mode;
    UpdateModeButtons();
}

void TRecordEditorForm::UpdateModeButtons()
{
    // Delete and Export only in emEdit, Import only in emNew; any other mode hides all three.
    FDeleteTile->setVisible(FEditMode == emEdit);
    FExportTile->setVisible(FEditMode == emEdit);
    FImportTile->setVisible(FEditMode == emNew);
}

void TRecordEditorForm::FormShow()
{
    TBaseForm::FormShow();
    Log(QStringLiteral("TRecordEditorForm.FormShow"));
    UpdateModeButtons();
    // The name hint appears at most once per editor object, the first time it is shown with an
    // empty name.
    if (Edit(QStringLiteral("NameEdit"))->text().isEmpty() && !FHintShownOnce) {
        FHintShownOnce = true;
        FHint->SetMessage(TNameHintOverlay::NameMissingText());
        ShowHint();
    }
    if (ExecuteDestination) {
        // The flag is cleared first, so showing the editor again does not open the browser a
        // second time.
        ExecuteDestination = false;
        // not from inside the showing: the browser is a window of its own
        QMetaObject::invokeMethod(this, [this] { BrowserRectangleClick(); }, Qt::QueuedConnection);
    }
    // The snapshot is taken only while empty, so showing the editor again after a sub-window keeps
    // the state it was first shown with.
    if (FStoredState.isEmpty())
        FStoredState = StateItems();
}

void TRecordEditorForm::FormHide()
{
    TBaseForm::FormHide();
    // The keyboard is hidden whenever the editor hides, including while a sub-window runs.
    HideKeyboard();
}

void TRecordEditorForm::ComeBack()
{
    // A pending timed hide is cancelled first, so the editor is not hidden again after it has been
    // brought back.
    CancelHideOnTimer();
    show();
    raise();
    activateWindow();
}

void TRecordEditorForm::ClearFocus()
{
    ClearFormFocus(this);
    // The two pickers are hidden together with the focus, so none stays open over a sub-window.
    FEmailsCB->hide();
    FPhoneCB->hide();
}

// The order matters: after runs before FreeForm, so it can still read the dialog's fields, and
// ComeBack shows the editor again only once the dialog is gone.
void TRecordEditorForm::ShowSubWindow(QDialog* dialog, const std::function<void(int)>& after)
{
    ClearFocus();
    HideOnTimer();
    const int result = RunModal(dialog);
    if (after)
        after(result);
    FreeForm(dialog);
    ComeBack();
}

// ---- leaving --------------------------------------------------------------------------------------

void TRecordEditorForm::NavLeftLayoutClick()
{
    ClearFocus();
    // Leaving with the back arrow goes to LeaveToMainWindow (mrOk); the top picture below closes
    // with mrCancel instead.
    CheckSavingScriptBeforeDoThis(true, [this] { LeaveToMainWindow(); });
}

void TRecordEditorForm::TopBGImageClick()
{
    ClearFocus();
    CheckSavingScriptBeforeDoThis(true, [this] { done(mrCancel); });
}

void TRecordEditorForm::UndoBtnClick()
{
    ClearFocus();
    // Undo does not go through the check the back arrow and top picture use.
    LeaveToMainWindow();
}

void TRecordEditorForm::LeaveToMainWindow()
{
    done(mrOk);
    // Opened from the menu window: back there. The main window clears the
    // flag once the editor has closed, so it is read now; the menu opens
    // from the main window's own loop, after this editor's loop has ended
    // (opened from here it would run inside it, and a new destination
    // chosen there would open this editor a second time over itself).
    if (RecordsForm && RecordsForm->RestoreUpdateForm())
        QTimer::singleShot(0, RecordsForm.data(), [] {
            // Checked again when the timer fires: the main window may be gone or the program
            // exiting by then.
            if (RecordsForm && !IsProgramExiting())
                RecordsForm->UpdateBtnClick();
        });
}

void TRecordEditorForm::reject()
{
    // Escape and closing the window leave as the top picture does, so no
    // change is lost without the question
    if (IsRunningModal())
        TopBGImageClick();
    else
        TBaseForm::reject();
}

void TRecordEditorForm::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Back) {
        e->accept();
        // The first Back only closes the keyboard; a Back without the keyboard leaves as the top
        // picture does.
        if (IsKeyboardShown()) {
            ClearFocus();
            HideKeyboard();
        } else {
            TopBGImageClick();
        }
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

void TRecordEditorForm::DeleteBtn1Click()
{
    auto* dialog = new TDialogForm;
    // A destination named "Mail" gives the question: Delete "Mail"?
    dialog->TextLabel()->setText(QStringLiteral("Delete \"%1\"?").arg(Edit(QStringLiteral("NameEdit"))->text()));
    int answer = mrNo;
    // answer is captured by reference and set inside ShowSubWindow, before the dialog is freed.
    ShowSubWindow(dialog, [&answer](int result) { answer = result; });
    if (answer != mrYes)
        return; // a declined deletion keeps editing the same row
    // The row deleted is the model's current path, not a value read from this form's fields.
    const int id = Model::CurrentPath().Id;
    try {
        DeleteDestination(TMainDM::RequireUserDB(), id);
    } catch (const TSqlError& e) {
        Log(QStringLiteral("TRecordEditorForm.DeleteBtn1Click error: ") + e.Message());
        ShowErrorMessage(QStringLiteral("The destination could not be deleted: %1").arg(e.Message()));
        return;
    }
    // The mode is set back to emNew before closing, so the tiles show Import again the next time
    // the editor is shown.
    SetEditMode(emNew);
    done(mrOk);
}

// ---- the name hint -------------------------------------------------------------------------------

void TRecordEditorForm::ShowHint() { FHint->ShowHint(); }

// ---- the browser -------------------------------------------------------------------------------------

void TRecordEditorForm::BrowserRectangleClick()
{
    ClearFocus();
    // The mobile address is used when it is not blank; otherwise the primary address; otherwise
    // the search home page; then AddressWithScheme is applied to whichever was taken.
    QString address = Edit(QStringLiteral("MobiUrlEdit"))->text().trimmed();
    if (address.isEmpty())
        address = Edit(QStringLiteral("UrlEdit"))->text();
    if (address.trimmed().isEmpty())
        address = SearchHomePage();
    address = AddressWithScheme(address);

    IInAppBrowserService& browser = InAppBrowser();
    // An existing browser's values are the starting point, so fields not set below keep their
    // values; NeedRefreshUrl is set only when the address differs.
    TBrowserValues values = browser.Exists() ? browser.Values() : TBrowserValues{};
    if (values.Url != address) {
        values.NeedRefreshUrl = true;
        values.Url = address;
    }
    values.SecondUrl = Edit(QStringLiteral("SecondUrlEdit"))->text();
    values.Pwd = Edit(QStringLiteral("PassEdit"))->text();
    values.Login = Edit(QStringLiteral("UserNameEdit"))->text();
    values.Tel = Edit(QStringLiteral("PhoneEdit"))->text();
    values.Email = Edit(QStringLiteral("EmailEdit"))->text();
    // The content comes from the loaded record, not from a field of this page.
    values.Content = FOriginalRecord.Content2;
    values.IsLoginMain = FLoginType == ltLogin;
    values.AutoLogin = FAutoLogin;
    values.LoginType = FLoginType;
    values.BrowseWithoutScript = false;
    browser.Prepare(values);

    // When the extension opens the address the editor stays shown; otherwise it hides on a timer,
    // runs the in-app browser modally and comes back.
    if (ChromePluginExists() && OpenUrlFromChrome(values.Url))
        return; // the editor stays; the extension asks the endpoint for the rest
    HideOnTimer();
    browser.ShowModal(this);
    ComeBack();
}

// ---- field behaviour -----------------------------------------------------------------------------------

void TRecordEditorForm::SetUserEmailState(TLoginType loginType)
{
    // Each of the three rows is highlighted and underlined only when its type matches; ltDefault
    // matches none of them.
    FLoginType = loginType;
    const struct {
        TEditorRow* Row;
        TLoginType Type;
    } rows[] = {{FUserRow, ltLogin}, {FEmailRow, ltEmail}, {FPhoneRow, ltTel}};
    for (const auto& r : rows) {
        const bool current = r.Type == loginType;
        r.Row->SetFill(current ? Theme::Hover : QColor(Qt::white));
        r.Row->SetUnderline(current);
    }
}

void TRecordEditorForm::DialogChangeUserEmailState(TLoginType loginType)
{
    // With auto sign-in on, the change needs a Yes; any other answer keeps the current type.
    if (FAutoLogin &&
        Ask(this, QStringLiteral("Save change(s) for auto Sign In?")) != mrYes)
        return;
    // Clicking the current type's caption clears it: with ltEmail chosen, the Email caption gives
    // ltDefault, while the Phone caption gives ltTel.
    SetUserEmailState(loginType == FLoginType ? ltDefault : loginType);
    update();
}

void TRecordEditorForm::SetAutoLogin(bool value)
{
    FAutoLogin = value;
    // FAutoLoginShown remembers what the tile shows, so the picture and property are set only on a
    // change.
    if (FAutoLoginShown == int(value))
        return;
    FAutoLoginShown = int(value);
    FAutoTile->SetPicture(value ? QStringLiteral("auto-on.svg") : QStringLiteral("auto-off.svg"));
    FAutoTile->setProperty("pressed", value);
}

void TRecordEditorForm::SetEditorFont()
{
    // Only these ten fields are recoloured; the name field is not among them.
    for (const TFieldEdit field : {feUrl, feMobiUrl, fePass, feUserName, fePhone, feEmail, fePOBox, fePOCity, fePOState,
                                   fePOZip}) {
        QLineEdit* e = FieldEdit(field);
        const QColor font(0x01, 0x55, 0x83);
        if (e->palette().color(QPalette::Text) == font)
            continue; // a new palette would only repolish the field
        QPalette palette = e->palette();
        palette.setColor(QPalette::Text, font);
        e->setPalette(palette);
    }
}

void TRecordEditorForm::Zing(const QString& text)
{
    // An empty field sends nothing and shows no notice.
    if (text.isEmpty())
        return;
    ClearFocus();
    const TZingResult result = Keystrokes().Zing(text);
    // The notice appears only for these two results; other results show nothing.
    if (result == TZingResult::zrTyped || result == TZingResult::zrClipboardOnly)
        ShowBaseHint(kCopiedToClipboard);
    // When an in-app browser exists it is reopened, which also passes it the current field values.
    if (InAppBrowser().Exists())
        BrowserRectangleClick();
}

void TRecordEditorForm::LowerFirstLetter(QLineEdit* edit)
{
    const QString text = edit->text();
    // Nothing changes when the text is empty or the first character is already lower case, e.g.
    // "1mail".
    if (text.isEmpty() || text.at(0) == text.at(0).toLower())
        return;
    const int caret = edit->cursorPosition();
    // "Mail" becomes "mail"; the caret is put back where it was, since setText moves it to the
    // end.
    edit->setText(text.at(0).toLower() + text.mid(1));
    edit->setCursorPosition(caret);
}

void TRecordEditorForm::PasswordFirstLetterRule()
{
    QLineEdit* pass = Edit(QStringLiteral("PassEdit"));
    const QString text = pass->text();
    // Applies only to a single upper-case character while FPassTag and FCapitalizeTag are both 0:
    // "M" becomes "m", the tag is set and the 30-second timer restarts.
    if (text.size() == 1 && FPassTag == 0 && FCapitalizeTag == 0 && text != text.toLower()) {
        pass->setText(text.toLower());
        FCapitalizeTag = 1;
        FCapitalizeTimer->Stop();
        FCapitalizeTimer->Start(30000);
    }
}

// The mobile row stands for the whole address group, which is always shown or hidden together.
bool TRecordEditorForm::AddressRowsShown() const { return !Row(QStringLiteral("MobiUrlRectangle"))->isHidden(); }

void TRecordEditorForm::UrlExpandButtonClick()
{
    // Each call swaps the groups: the address rows take the credential rows' place or the reverse,
    // and the chevron points up while addresses are shown.
    const bool showAddresses = !AddressRowsShown();
    for (const QString& name : kAddressRows)
        Row(name)->setVisible(showAddresses);
    for (const QString& name : kCredentialRows)
        Row(name)->setVisible(!showAddresses);
    Button(QStringLiteral("UrlExpandButton"))
        ->SetPicture(UiPicture(showAddresses ? QStringLiteral("chevron-up.svg") : QStringLiteral("chevron-down.svg"),
                               QSize(20, 20)));
}

void TRecordEditorForm::ClickAt(const QPoint& contentPoint) { FRouter->ClickAt(contentPoint); }

void TRecordEditorForm::FocusField(QWidget* field)
{
    auto* edit = qobject_cast<QLineEdit*>(field);
    // A field hidden within this window, such as an address field while the group is collapsed, is
    // not focused.
    if (!edit || !edit->isVisibleTo(this))
        return;
    FocusRowEdit(this, edit);
}

void TRecordEditorForm::CopyFieldText(QLineEdit* edit)
{
    // Nothing is copied and no notice shows when there is no clipboard service.
    if (!edit || !ClipboardSvc())
        return;
    // The password goes to FSecretClipboard; every other field's text goes to the clipboard
    // service.
    if (edit == Edit(QStringLiteral("PassEdit")))
        FSecretClipboard.Put(edit->text());
    else
        ClipboardSvc()->SetText(edit->text());
    ShowBaseHint(QStringLiteral("Copy to Clipboard"));
}

bool TRecordEditorForm::eventFilter(QObject* watched, QEvent* e)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only line edits whose parent is one of this form's rows are handled; every other event
    // passes straight to the base class.
    if (edit && edit->parentWidget() && FRows.contains(static_cast<TEditorRow*>(edit->parentWidget()))) {
        const QString name = edit->objectName();
        switch (e->type()) {
        case QEvent::FocusIn:
            // The field and its text at focus-in are recorded when it gains focus.
            FFocusedControl = edit;
            FFocusedControlText = edit->text();
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                break; // the window lost the keyboard; the field keeps its place
            // The colour is reapplied on focus loss and on each key press.
            SetEditorFont();
            if (kRoutedFields.contains(name))
                static_cast<TEditorRow*>(edit->parentWidget())->SetClickable(false);
            // Only the name and primary address run their own exit steps; NameEditExit is passed
            // true.
            if (name == QLatin1String("NameEdit"))
                NameEditExit(true);
            else if (name == QLatin1String("UrlEdit"))
                UrlEditExit();
            break;
        }
        case QEvent::KeyPress: SetEditorFont(); break;
        case QEvent::MouseButtonDblClick:
            CopyFieldText(edit);
            // Returning true consumes the double-click, so the field's own double-click handling
            // does not run.
            return true;
        case QEvent::InputMethod:
            if (name == QLatin1String("PassEdit")) {
                // text from an input method (an on-screen keyboard's automatic
                // capital) comes without a typed key: the first-letter rule
                static_cast<QObject*>(edit)->event(e);
                // The event is delivered to the field first, so the rule sees the text the input
                // method just put in.
                PasswordFirstLetterRule();
                return true;
            }
            break;
        default: break;
        }
    }
    return TBaseForm::eventFilter(watched, e);
}

// ---- navigation --------------------------------------------------------------------------------------

void TRecordEditorForm::DestinationRectangleClick()
{
    // Without a main window nothing happens.
    if (RecordsForm)
        RecordsForm->ExecuteSelected(false);
}

void TRecordEditorForm::PersonalRectangleClick()
{
    ClearFocus();
    if (PersonalInfoEditor && PersonalInfoEditor->IsRunningModal())
        return; // it lies beneath already
    HideOnTimer();
    // A window is made only when none exists and is switched on with ZINGModeOn(true); RunModal
    // then runs whatever PersonalInfoEditor holds.
    if (!PersonalInfoEditor) {
        auto* personal = new TPersonalInfoEditorForm;
        personal->ZINGModeOn(true);
    }
    // kept for later use, as the card list keeps it
    RunModal(PersonalInfoEditor.data());
    ComeBack();
}

void TRecordEditorForm::CardsRectangleClick()
{
    ClearFocus();
    try {
        // A failure to load the splash screen settings is only logged; the card window still
        // opens.
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        Log(QStringLiteral("TRecordEditorForm.CardsRectangleClick error: ") + QString::fromUtf8(e.what()));
    }
    // A card window already running modally lies beneath, so none is opened over it.
    if (CardsForm && CardsForm->IsRunningModal())
        return;
    if (!CardsForm) {
        auto* cards = new TCardsForm;
        cards->ZINGModeOn(true);
    }
    HideOnTimer();
    RunModal(CardsForm.data());
    ComeBack();
}

void TRecordEditorForm::Page2BtnClick()
{
    ClearFocus();
    HideOnTimer();
    // The contact page is shown without a modal run; the editor has already started to hide on its
    // timer.
    if (FContactPage)
        FContactPage->show();
}

void TRecordEditorForm::HelpImageClick() { OpenHelpForm(this, htmNone); }

void TRecordEditorForm::ExportBtnClick()
{
    ClearFocus();
    // Export runs only after the check used when leaving; Import starts without it.
    CheckSavingScriptBeforeDoThis(true, [this] { DestinationFiles().Export(*this); });
}

void TRecordEditorForm::ImportBtnClick()
{
    ClearFocus();
    DestinationFiles().Import(*this);
}

void TRecordEditorForm::SecondUrlBtnClick()
{
    // The page is stored in the global before it runs and freed by ShowSubWindow when it ends.
    auto* page = new TRecordEditor2;
    RecordEditor2 = page;
    const bool byEmail = FLoginType == ltEmail;
    // Pair 1 takes the e-mail when the login type is ltEmail, otherwise the user name; pair 2
    // pairs the second address with the password, and pair 3 shows the record's Url2.
    QLineEdit* login = Edit(byEmail ? QStringLiteral("EmailEdit") : QStringLiteral("UserNameEdit"));
    QLineEdit* url = Edit(QStringLiteral("UrlEdit"));
    QLineEdit* pass = Edit(QStringLiteral("PassEdit"));
    page->NameLabel()->setText(Edit(QStringLiteral("NameEdit"))->text());
    page->LoginEdit(1)->setText(login->text());
    page->UrlEdit(1)->setText(url->text());
    // The read-only states of the primary address and the password are carried to the page, so its
    // paste and clear buttons keep those fields as they are.
    page->UrlEdit(1)->setReadOnly(url->isReadOnly());
    page->LoginEdit(2)->setText(pass->text());
    page->LoginEdit(2)->setReadOnly(pass->isReadOnly());
    page->UrlEdit(2)->setText(Edit(QStringLiteral("SecondUrlEdit"))->text());
    page->UrlEdit(3)->setText(FOriginalRecord.Url2);
    page->AppLabel()->setText(FOriginalRecord.AndroidAppDisplayName);
    page->AndroidApp = FOriginalRecord.AndroidApp;
    // PrepareUndo is called only after every field is filled, so each Cancel returns to these
    // values.
    page->PrepareUndo();
    ShowSubWindow(page, [this, page, login, url, pass](int result) {
        // Only mrOk copies back: the login, password, primary and second addresses are read from
        // the page's fields, so text typed without Ok is kept too; the third pair is not copied
        // back.
        if (result != mrOk)
            return;
        login->setText(page->LoginEdit(1)->text());
        pass->setText(page->LoginEdit(2)->text());
        url->setText(page->UrlEdit(1)->text());
        Edit(QStringLiteral("SecondUrlEdit"))->setText(page->UrlEdit(2)->text());
    });
}

} // namespace qm
