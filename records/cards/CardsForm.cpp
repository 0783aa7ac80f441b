/*
 * Runs the card list window: a list of card issuers, an inline editor of seven fields for the
 * chosen card, edit, save, undo and delete buttons, and navigation to the other windows. All data
 * and decisions sit in TCardsListState. The form copies the state into the widgets with ShowGrid
 * and ShowFields and copies the typed texts back with TakeFields, with FFilling keeping the two
 * directions apart. State calls in try blocks have their exceptions logged and shown, while Save
 * reports failure through its result. done forgets the state and sets FNeedsLoad, so only the next
 * FormShow after a close reloads.
 */
#include "records/cards/CardsForm.h"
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
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/CardInfoEditor.h"
#include "records/cards/CardFieldEditors.h"
#include "records/cards/FieldRows.h"
#include "records/personal/PersonalInfoEditorForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qm {

// Set by the constructor; QPointer turns it null once the window is destroyed.
QPointer<TCardsForm> CardsForm;

// Every delete question goes through this static function object, so it can be reassigned without
// touching the form.
std::function<int(QWidget*, const QString&)> TCardsForm::Ask = [](QWidget* form, const QString& text) {
    return ShowDialogYesNo({}, form, text, {});
};
// The modal runs of the other windows go through this object in the same way.
std::function<int(QDialog*)> TCardsForm::RunModal = [](QDialog* form) { return form->exec(); };

namespace {

const QString kSeparator = QStringLiteral("##**##");

// Draws a row of the card list: the selected row filled, a thin line at the
// bottom, the issuer aligned to the right.
class TCardsDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the form's state and reads the selection from it at each paint, so a
    // selection change needs only a viewport update, not a model change.
    TCardsDelegate(QObject* parent, const TCardsListState& state) : QStyledItemDelegate(parent), FState(state) {}
    // Fixed height of 34; the list's fixed height in BuildPage is sized for four such rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {300, 34}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = option.rect;
        // No highlight while a new card is being entered, so the list shows no chosen row then.
        if (index.row() == FState.SelectedRow() && !FState.NewCardState()) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
            p->fillPath(path, QColor(0x78, 0xBA, 0xDC));
        }
        p->setPen(QPen(QColor(0xDC, 0xEB, 0xF3), 1.5));
        p->drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
        p->setPen(Theme::Ink);
        p->setFont(Theme::DesignFont(15));
        const QString text = index.data(Qt::DisplayRole).toString();
        // Elided on the left so the end of a long issuer stays visible; the 8 taken from the width
        // is the 4 of margin on each side.
        p->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(text, Qt::ElideLeft, int(r.width()) - 8));
        p->restore();
    }

private:
    const TCardsListState& FState;
};

} // namespace

TCardsForm::TCardsForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("CardsForm"))
{
    // Made before BuildPage, because the list delegate and the number field take references to the
    // state while the page is built.
    FState = std::make_unique<TCardsListState>(TMainDM::RequireUserDB());
    CardsForm = this;
    BuildPage();
    // After BuildPage, since ZINGModeOn reaches the navigation row and UpdateLock reaches the
    // field rows and the edit button.
    ZINGModeOn(false);
    UpdateLock();
    FinishCreate();
}

TCardsForm::~TCardsForm() = default;

void TCardsForm::BuildPage()
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("MainLayout"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(0);

    // the hidden top bar: the personal information and the single-card window
    FTopLayout = new QWidget(page);
    FTopLayout->setObjectName(QStringLiteral("TopLayout"));
    auto* topRow = new QHBoxLayout(FTopLayout);
    topRow->setContentsMargins(0, 0, 0, 4);
    auto* personalButton = new TQMRectangle(FTopLayout, QStringLiteral("Personal"));
    personalButton->setObjectName(QStringLiteral("PersonalInfoButton"));
    connect(personalButton, &QAbstractButton::clicked, this, [this] { PersonalInfoButtonClick(); });
    auto* cardButton = new TQMRectangle(FTopLayout, QStringLiteral("ID/Credit Cards"));
    cardButton->setObjectName(QStringLiteral("Rectangle1"));
    connect(cardButton, &QAbstractButton::clicked, this, [this] { Rectangle1Click(); });
    topRow->addWidget(personalButton);
    topRow->addWidget(cardButton);
    FTopLayout->hide();
    column->addWidget(FTopLayout);

    // caption line: search, title, add
    auto* caption = new QHBoxLayout;
    caption->setSpacing(6);
    auto* searchBtn = new TClickArea(page);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    searchBtn->setFixedSize(30, 30);
    searchBtn->SetPicture(UiPicture(QStringLiteral("search.svg"), QSize(22, 22), 4.0));
    searchBtn->setCursor(Qt::PointingHandCursor);
    searchBtn->setToolTip(QStringLiteral("Search"));
    connect(searchBtn, &TClickArea::Clicked, this, [this] { SearchBtnClick(); });
    FSearchBtn = searchBtn;
    caption->addWidget(searchBtn);
    FSearchLabel = NewDesignLabel(page, QStringLiteral("Search"), 15, true, Theme::Ink);
    FSearchLabel->setObjectName(QStringLiteral("CardNameLabel"));
    FSearchLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FSearchLabel->setCursor(Qt::PointingHandCursor);
    // The label acts as a button: eventFilter turns a click on it into SearchBtnClick.
    FSearchLabel->installEventFilter(this);
    caption->addWidget(FSearchLabel, 1);
    FSearchEdit = new QLineEdit(page);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Issued by"));
    FSearchEdit->setFont(Theme::DesignFont(15));
    FSearchEdit->setClearButtonEnabled(true);
    FSearchEdit->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:6px;"
                                              "padding:3px 8px;color:%2;}")
                                   .arg(Theme::Css(Theme::Outline), Theme::Css(Theme::Ink)));
    FSearchEdit->hide();
    // Each change of the search text filters the state and rebuilds the whole list.
    connect(FSearchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        FState->SearchChanged(text);
        ShowGrid();
    });
    caption->addWidget(FSearchEdit, 1);
    FNewCardBtn = new TClickArea(page);
    FNewCardBtn->setObjectName(QStringLiteral("NewCardBtn"));
    FNewCardBtn->setFixedSize(34, 34);
    FNewCardBtn->SetPicture(UiPicture(QStringLiteral("add-destination.svg"), QSize(32, 32)));
    FNewCardBtn->setCursor(Qt::PointingHandCursor);
    FNewCardBtn->setToolTip(QStringLiteral("New card"));
    connect(FNewCardBtn, &TClickArea::Clicked, this, [this] { NewCardBtnClick(); });
    caption->addWidget(FNewCardBtn);
    column->addLayout(caption);
    column->addSpacing(6);

    // the list
    FGrid = new QListWidget(page);
    FGrid->setObjectName(QStringLiteral("PathsGrid"));
    FGrid->setItemDelegate(new TCardsDelegate(FGrid, *FState));
    FGrid->setUniformItemSizes(true);
    // No selection by the view: the chosen row lives in the state and is drawn by the delegate,
    // and clicks are taken by eventFilter on the viewport.
    FGrid->setSelectionMode(QAbstractItemView::NoSelection);
    FGrid->setFocusPolicy(Qt::NoFocus);
    FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FGrid->setStyleSheet(QStringLiteral("QListWidget{background:white;border:1px solid %1;border-radius:8px;"
                                        "padding:2px 4px;}")
                             .arg(Theme::Css(Theme::CardLine)));
    // Four rows of 34 plus 8 for the frame and padding; with the scroll bars off, further rows are
    // reached by scrolling per pixel.
    FGrid->setFixedHeight(34 * 4 + 8);
    // Mouse events of a list arrive at its viewport, so the filter sits there.
    FGrid->viewport()->installEventFilter(this);
    column->addWidget(FGrid);
    column->addSpacing(8);

    // the inline editor
    const struct {
        TField Field;
        const char* Edit;
        const char* Caption;
        const char* Zing;
    } fields[] = {
        {cfIssued, "IssuedEdit", "Issued by", "IssuedByZINGImage"},
        {cfProcBy, "ProcByEdit", "Processed by", "ProcByZINGImage"},
        {cfBrand, "BrandEdit", "Card Type", "BrandZINGImage"},
        {cfName, "NameEdit", "Name", "NameZINGImage"},
        {cfNo, "NoEdit", "Card #", "NoZINGImage"},
        {cfCVV, "CVVEdit", "C V V #", "CVVZINGImage"},
        {cfExp, "ExpEdit", "Exp. mm/yy", "ExpZINGImage"},
    };
    auto* shortRow = new QHBoxLayout;
    shortRow->setSpacing(8);
    for (const auto& f : fields) {
        auto* row = new TFieldRow(page, QLatin1String(f.Edit), QLatin1String(f.Caption), QLatin1String(f.Zing));
        // FRows is indexed by the field, not by the position in the table, so ShowFields and Edit
        // find each row whatever the layout order.
        FRows[size_t(f.Field)] = row;
        connect(row, &TFieldRow::ZingClicked, this, [this, field = f.Field] { ZingImageClick(field); });
        // textEdited fires only for the user's typing, not for setText, so ShowFields filling the
        // edits does not reach TakeFields this way.
        connect(row->Edit(), &QLineEdit::textEdited, this, [this] { TakeFields(); });
        // CVV and expiry share one line, added below the other five rows once the loop ends.
        if (f.Field == cfCVV || f.Field == cfExp) {
            shortRow->addWidget(row, 1);
        } else {
            column->addWidget(row);
            column->addSpacing(5);
        }
    }
    column->addLayout(shortRow);
    // The number edit is further driven by a TCardNumberField bound to the state's Number(); its
    // Changed signal also takes the fields.
    FNumberField = new TCardNumberField(Edit(cfNo), FState->Number());
    connect(FNumberField, &TCardNumberField::Changed, this, [this] { TakeFields(); });
    SetUpSecurityCodeField(Edit(cfCVV));
    SetUpExpiryField(Edit(cfExp));
    column->addSpacing(10);

    // edit, save, undo, delete
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch(1);
    FEditBtn = NewActionButton(page, QStringLiteral("EditBtn"), QStringLiteral("card-edit.svg"), Theme::Outline,
                               QStringLiteral("Edit"));
    FSaveBtn = NewActionButton(page, QStringLiteral("SaveBtn"), QStringLiteral("check.svg"), Theme::Accent,
                               QStringLiteral("Save"));
    FUndoBtn = NewActionButton(page, QStringLiteral("UndoBtn"), QStringLiteral("card-undo.svg"), Theme::Muted,
                               QStringLiteral("Undo"));
    FDeleteBtn = NewActionButton(page, QStringLiteral("DeleteBtn"), QStringLiteral("card-delete.svg"),
                                 QColor(0xD9, 0x53, 0x4F), QStringLiteral("Delete"));
    // Only the edit button hides (in UpdateLock); keeping its size when hidden keeps the other
    // three buttons from moving.
    QSizePolicy keep = FEditBtn->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    FEditBtn->setSizePolicy(keep);
    for (QAbstractButton* b : {FEditBtn, FSaveBtn, FUndoBtn, FDeleteBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    connect(FEditBtn, &QAbstractButton::clicked, this, [this] { EditBtnClick(); });
    connect(FSaveBtn, &QAbstractButton::clicked, this, [this] { SaveBtnClick(); });
    connect(FUndoBtn, &QAbstractButton::clicked, this, [this] { UndoBtnClick(); });
    connect(FDeleteBtn, &QAbstractButton::clicked, this, [this] { DeleteBtnClick(); });
    column->addLayout(buttons);
    column->addStretch(1);

    // navigation
    FNav = new TNavRow(page);
    column->addWidget(FNav);
    connect(FNav->Browser(), &QAbstractButton::clicked, this, [this] { BrowserRectangleClick(); });
    connect(FNav->Places(), &QAbstractButton::clicked, this, [this] { DestinationRectangleClick(); });
    connect(FNav->Personal(), &QAbstractButton::clicked, this, [this] { PersonalRectangleClick(); });
    FNav->SetCurrent(FNav->Cards());
    FNav->Browser()->setEnabled(false); // it leads nowhere from this window

    WireTopBar(this, [this] { NavLeftLayoutClick(); }, [this] { HelpImageClick(); });
}

QLineEdit* TCardsForm::Edit(TField field) const { return FRows[size_t(field)]->Edit(); }

void TCardsForm::ClearFocus() { ClearFormFocus(this); }

// ---- state <-> window ------------------------------------------------------------

void TCardsForm::ShowGrid()
{
    // The list is rebuilt from the state each time; each item keeps its card ID in Qt::UserRole.
    FGrid->clear();
    for (const TCardListEntry& e : FState->Rows()) {
        auto* item = new QListWidgetItem(e.Issued, FGrid);
        item->setData(Qt::UserRole, e.Id);
    }
    FGrid->viewport()->update();
}

void TCardsForm::ShowFields()
{
    // Raised while the edits are filled, so that any handler reaching TakeFields leaves the state
    // untouched.
    FFilling = true;
    const TCardListFields& f = FState->Fields();
    // The order must follow TField from cfIssued to cfExp, since the loop pairs texts[i] with
    // FRows[i].
    const QString texts[cfCount] = {f.Issued, f.ProcBy, f.Brand, f.Name, f.No, f.CVV, f.ExpDate};
    for (int i = 0; i < cfCount; ++i) {
        FRows[size_t(i)]->Edit()->setText(texts[i]);
        FRows[size_t(i)]->UpdateCaption();
    }
    FFilling = false;
    UpdateLock();
}

void TCardsForm::TakeFields()
{
    if (FFilling)
        return;
    TCardListFields& f = FState->Fields();
    f.Issued = Edit(cfIssued)->text();
    f.ProcBy = Edit(cfProcBy)->text();
    f.Brand = Edit(cfBrand)->text();
    f.Name = Edit(cfName)->text();
    f.No = Edit(cfNo)->text();
    f.CVV = Edit(cfCVV)->text();
    f.ExpDate = Edit(cfExp)->text();
}

void TCardsForm::UpdateLock()
{
    // Every row is locked while the state forbids editing, and the edit button shows only then.
    for (TFieldRow* row : FRows)
        row->SetLocked(!FState->CanEdit());
    FEditBtn->setVisible(!FState->CanEdit());
}

// ---- the list ------------------------------------------------------------------------

void TCardsForm::PrepareGrid()
{
    try {
        // On failure the log and the message get the exception's text, and the widgets below are
        // still refreshed from whatever the state holds.
        FState->PrepareGrid();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardsForm.PrepareGrid error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The cards could not be read: ") + QString::fromUtf8(e.what()));
    }
    FSearchEdit->hide();
    FSearchLabel->show();
    ShowGrid();
    ShowFields();
}

void TCardsForm::EditSelected()
{
    try {
        // False means there was nothing to open; the fields stay as they are.
        if (!FState->EditSelected())
            return;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardsForm.EditSelected error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The card could not be read: ") + QString::fromUtf8(e.what()));
        return;
    }
    ShowFields();
    FGrid->viewport()->update();
}

void TCardsForm::PathsGridMouseDown(const QPointF& global, int row)
{
    // The press point is kept for the tap test on release; a press on a row chooses it at once,
    // and a press outside the rows (row -1) chooses nothing.
    FDummyPoint = global;
    if (row >= 0) {
        FState->Select(row);
        FGrid->viewport()->update();
    }
}

void TCardsForm::PathsGridMouseUp(const QPointF& global, int row)
{
    // A card opens only when press and release form a tap and the release is on a row; the card
    // opened is the one chosen on press.
    if (TCardsListState::IsTap(FDummyPoint, global) && row >= 0)
        EditSelected();
    // Kept at the release point as well.
    FDummyPoint = global;
}

void TCardsForm::SearchBtnClick()
{
    // The button toggles: outside the search it opens it, and inside it PrepareGrid below closes
    // it.
    if (!FState->InSearch()) {
        try {
            FState->OpenSearch();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TCardsForm.SearchBtnClick error: ") + QString::fromUtf8(e.what()));
            ShowErrorMessage(QStringLiteral("The cards could not be read: ") + QString::fromUtf8(e.what()));
            return;
        }
        FSearchLabel->hide();
        FSearchEdit->show();
        FSearchEdit->clear();
        ShowGrid();
        // Within a scaled area the focus goes through it; otherwise the edit takes it directly.
        if (ScaledArea())
            ScaledArea()->FocusControl(FSearchEdit);
        else
            FSearchEdit->setFocus();
        return;
    }
    PrepareGrid(); // leaves the search and shows the full list
}

// ---- editing ---------------------------------------------------------------------------

void TCardsForm::EditBtnClick()
{
    // When StartEdit returns false (no card to edit), the fields stay locked and only a hint
    // shows.
    if (!FState->StartEdit()) {
        ShowBaseHint(QStringLiteral("There is no card to edit: add one with the + button"));
        return;
    }
    UpdateLock();
    if (ScaledArea())
        ScaledArea()->FocusControl(Edit(cfIssued));
}

void TCardsForm::NewCardBtnClick()
{
    ClearFocus();
    try {
        FState->NewCard();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardsForm.NewCardBtnClick error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The cards could not be read: ") + QString::fromUtf8(e.what()));
        return;
    }
    FSearchEdit->hide();
    FSearchLabel->show();
    ShowGrid();
    ShowFields();
    if (ScaledArea())
        ScaledArea()->FocusControl(Edit(cfIssued));
}

void TCardsForm::SaveBtnClick()
{
    ClearFocus();
    // Copies the edits once more, so the state saves exactly what the fields show.
    TakeFields();
    QString error;
    switch (FState->Save(&error)) {
    case TCardsListState::soUnchanged:
        return;
    case TCardsListState::soFailed:
        ShowErrorMessage(error); // the typed values stay for another try
        return;
    // After a save the list and fields are rebuilt and the list is scrolled to the top.
    case TCardsListState::soSaved:
        ShowGrid();
        ShowFields();
        FGrid->scrollToTop();
        ShowBaseHint(QStringLiteral("Saved"));
        return;
    }
}

void TCardsForm::UndoBtnClick()
{
    ClearFocus();
    try {
        FState->Undo();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardsForm.UndoBtnClick error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The card could not be read: ") + QString::fromUtf8(e.what()));
    }
    ShowGrid();
    ShowFields();
}

void TCardsForm::DeleteBtnClick()
{
    // On a card not yet saved, the delete button acts as undo, with no question.
    if (FState->NewCardState()) {
        UndoBtnClick();
        return;
    }
    const int id = FState->DeleteTarget();
    // A negative target means there is no stored card to delete.
    if (id < 0)
        return;
    ClearFocus();
    // The question names the issuer as it stands in the field, typed changes included.
    const QString question = QStringLiteral("Delete \"%1\"?").arg(Edit(cfIssued)->text());
    // Only a Yes deletes; any other answer leaves the card.
    if (Ask(this, question) != mrYes)
        return;
    try {
        FState->DeleteCard(id);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardsForm.DeleteBtnClick error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The card could not be deleted: ") + QString::fromUtf8(e.what()));
        return;
    }
    ShowGrid();
    ShowFields();
}

// ---- typing into another program --------------------------------------------------------

void TCardsForm::ZingImageClick(TField field) { Zing(Edit(field)->text()); }

void TCardsForm::Zing(const QString& text)
{
    ClearFocus();
    // An empty field types nothing; the focus is still taken off the fields.
    if (text.isEmpty())
        return;
    const TZingResult result = Keystrokes().Zing(text);
    // A hint shows only for text typed or put on the clipboard; other results pass silently.
    if (result == TZingResult::zrTyped || result == TZingResult::zrClipboardOnly)
        ShowBaseHint(QStringLiteral("Copied"));
    // With the in-app browser present, the browser button's handler follows, which here only
    // clears the focus.
    if (InAppBrowser().Exists())
        BrowserRectangleClick();
}

// ---- leaving and navigation ------------------------------------------------------------

void TCardsForm::NavLeftLayoutClick()
{
    ClearFocus();
    // Closing through done, so the state is forgotten and the next showing loads anew.
    done(mrCancel);
}

// Escape takes the same path as the back arrow.
void TCardsForm::reject() { NavLeftLayoutClick(); }

void TCardsForm::BrowserRectangleClick() { ClearFocus(); }

void TCardsForm::DestinationRectangleClick()
{
    ClearFocus();
    done(mrCancel);
}

void TCardsForm::PersonalRectangleClick()
{
    ClearFocus();
    // When the personal information editor is already running modally, this window was opened over
    // it; closing with mrYes returns there instead of opening it again.
    if (PersonalInfoEditor && PersonalInfoEditor->IsRunningModal()) {
        // the personal information lies beneath this window: back to it
        done(mrYes);
        return;
    }
    HideOnTimer();
    // An editor is created only when none exists; the run below uses whatever PersonalInfoEditor
    // then points to.
    if (!PersonalInfoEditor) {
        auto* editor = new TPersonalInfoEditorForm;
        editor->ZINGModeOn(true);
    }
    // The result is set before the modal run, so it already reads mrYes while this window is
    // hidden.
    setResult(mrYes);
    RunModal(PersonalInfoEditor);
    CancelHideOnTimer();
    // Afterwards this window closes too, with mrYes.
    done(mrYes);
}

void TCardsForm::HelpImageClick() { OpenHelpForm(this, htmNone); }

void TCardsForm::PersonalInfoButtonClick()
{
    ClearFocus();
    // A fresh editor for each press, freed after its run; this window is hidden meanwhile and
    // shown again afterwards.
    auto* editor = new TPersonalInfoEditorForm;
    HideOnTimer();
    RunModal(editor);
    FreeForm(editor);
    CancelHideOnTimer();
    show();
}

void TCardsForm::Rectangle1Click()
{
    ClearFocus();
    auto* editor = new TCardInfoEditor;
    // Id -1 opens the single-card window on a new card; the window needs it set before it is
    // shown.
    editor->State().Card().Id = -1;
    HideOnTimer();
    const int result = RunModal(editor);
    FreeForm(editor);
    CancelHideOnTimer();
    // Only an mrOk result reloads the list.
    if (result == mrOk)
        PrepareGrid();
    show();
}

void TCardsForm::ZINGModeOn(bool value)
{
    // "Browser" stays off: from here it only takes the focus off the fields
    FNav->Places()->setEnabled(value);
    FNav->Personal()->setEnabled(value);
}

// ---- showing and events ----------------------------------------------------------------

void TCardsForm::FormShow()
{
    TBaseForm::FormShow();
    if (!FNeedsLoad)
        return; // back after a question or the lock: what the user typed stays
    // Cleared before the load, so a load that fails is not tried again until the window is closed
    // through done.
    FNeedsLoad = false;
    try {
        FState->Restart(); // the first row, in view state
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardsForm.FormShow error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The cards could not be read: ") + QString::fromUtf8(e.what()));
    }
    FSearchEdit->hide();
    FSearchLabel->show();
    ShowGrid();
    ShowFields();
    // Each fresh showing starts with the list scrolled to the top.
    FGrid->scrollToTop();
}

void TCardsForm::done(int result)
{
    // Set first, so whatever closes the window, the next showing reloads.
    FNeedsLoad = true;
    // nothing of the cards stays behind in a window that is not shown
    FState->Forget();
    // Cleared after Forget; a non-empty search text then raises textChanged, which filters the
    // emptied state and rebuilds the list.
    FSearchEdit->clear();
    // The list and fields are rebuilt from the forgotten state, so the widgets hold no card texts
    // either.
    ShowGrid();
    ShowFields();
    TBaseForm::done(result);
}

bool TCardsForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FGrid->viewport()) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            // The row under the pointer, or -1 outside every item.
            const QModelIndex index = FGrid->indexAt(me->position().toPoint());
            const int row = index.isValid() ? index.row() : -1;
            if (e->type() == QEvent::MouseButtonPress)
                PathsGridMouseDown(me->globalPosition(), row);
            else
                PathsGridMouseUp(me->globalPosition(), row);
            // Press and release are consumed here, so the list view itself never sees them.
            return true;
        }
    }
    if (watched == FSearchLabel && e->type() == QEvent::MouseButtonPress) {
        e->accept(); // so the release comes here too
        return true;
    }
    if (watched == FSearchLabel && e->type() == QEvent::MouseButtonRelease) {
        // A release on the search label works as the search button.
        SearchBtnClick();
        return true;
    }
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
