/*
 * A dialog form that edits one card. It builds a label field, seven captioned field rows and a
 * notes editor around a TCardEditorState, which holds the texts and does the database work. User
 * edits flow into the state through TakeFields. ShowFields writes the state back into the widgets
 * with FFilling set, so those writes are not taken as edits. Leaving by the back arrow or a ZING
 * goes through StoreToDB, which asks before storing changes, and done makes the next FormShow read
 * the card again.
 */
#include "records/cards/CardInfoEditor.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/cipher/TextCipher.h"
#include "core/services/KeystrokeService.h"
#include "core/sync/SyncLimits.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/FieldBounds.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/CardFieldEditors.h"
#include "records/cards/FieldRows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qm {

// A QPointer, so it becomes null once the form is destroyed.
QPointer<TCardInfoEditor> CardInfoEditor;

// Held in a replaceable static function object; its result is compared with mrYes.
std::function<int(QWidget*, const QString&)> TCardInfoEditor::Ask = [](QWidget* form, const QString& text) {
    return ShowDialogYesNo({}, form, text, {});
};

TCardInfoEditor::TCardInfoEditor(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("CardInfoEditor"))
{
    // Made before BuildPage, which hands the state's number entry to the card-number field.
    FState = std::make_unique<TCardEditorState>(TMainDM::RequireUserDB());
    CardInfoEditor = this;
    BuildPage();
    ZINGModeOn(false);
    // Shows the state's initial texts (the label caption); the card itself is read on the first
    // FormShow.
    ShowFields();
    FinishCreate();
}

TCardInfoEditor::~TCardInfoEditor() = default;

void TCardInfoEditor::BuildPage()
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("MainLayout"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(6);

    FCardNameEdit = new QLineEdit(page);
    FCardNameEdit->setObjectName(QStringLiteral("CardNameEdit"));
    FCardNameEdit->setAlignment(Qt::AlignCenter);
    FCardNameEdit->setFont(Theme::DesignFont(18, true));
    FCardNameEdit->setFrame(false);
    FCardNameEdit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;border-bottom:1px solid %2;}")
                                     .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine)));
    BoundRowField(FCardNameEdit);
    // Filtered so that focusing the label while it shows the design caption empties it (see
    // eventFilter).
    FCardNameEdit->installEventFilter(this);
    connect(FCardNameEdit, &QLineEdit::textEdited, this, [this] { TakeFields(); });
    column->addWidget(FCardNameEdit);
    column->addSpacing(4);

    // ShowFields fills FRows by index in the order Issued, ProcBy, Brand, Name, No, CVV, Exp, so
    // each Field value must match its row's place in that order.
    const struct {
        TField Field;
        const char* Edit;
        const char* Caption;
        const char* Zing;
    } fields[] = {
        {ceIssued, "IssuedEdit", "Issued by", "IssuedZINGImage"},
        {ceProcBy, "ProcByEdit", "Processed by", "ProcByZINGImage"},
        {ceBrand, "BrandEdit", "Card Brand", "BrandZINGImage"},
        {ceName, "NameEdit", "Name on Card", "NameZINGImage"},
        {ceNo, "NoEdit", "Card #", "NoZINGImage"},
        {ceCVV, "CVVEdit", "C V V #", "CVVZINGImage"},
        {ceExp, "ExpEdit", "Exp Date", "ExpZINGImage"},
    };
    auto* shortRow = new QHBoxLayout;
    shortRow->setSpacing(8);
    for (const auto& f : fields) {
        auto* row = new TFieldRow(page, QLatin1String(f.Edit), QLatin1String(f.Caption), QLatin1String(f.Zing));
        FRows[size_t(f.Field)] = row;
        connect(row, &TFieldRow::ZingClicked, this, [this](const QString& text) { Zing(text); });
        connect(row->Edit(), &QLineEdit::textEdited, this, [this] { TakeFields(); });
        // The CVV and expiry rows share one line with equal stretch; the others take a line each.
        if (f.Field == ceCVV || f.Field == ceExp)
            shortRow->addWidget(row, 1);
        else
            column->addWidget(row);
    }
    column->addLayout(shortRow);
    // The field works on the state's own entry, so key strokes change FState's digits directly;
    // TakeFields copies only the masked text into Fields().No.
    FNumberField = new TCardNumberField(Edit(ceNo), FState->Number());
    connect(FNumberField, &TCardNumberField::Changed, this, [this] { TakeFields(); });
    SetUpSecurityCodeField(Edit(ceCVV));
    SetUpExpiryField(Edit(ceExp));

    // the notes
    auto* memoFrame = new QFrame(page);
    memoFrame->setObjectName(QStringLiteral("CommentLayout"));
    memoFrame->setStyleSheet(QStringLiteral("#CommentLayout{background:white;border:1px solid %1;border-radius:8px;}")
                                 .arg(Theme::Css(Theme::CardLine)));
    auto* memoGrid = new QGridLayout(memoFrame);
    memoGrid->setContentsMargins(8, 4, 8, 4);
    // Bounded where it is typed: the notes are stored encrypted (about four
    // thirds of their UTF-8 bytes), and the stored text stays within what a
    // merge takes of a text, so that every device takes the card.
    FMemo = new TNoteEdit(memoFrame, LongestTextEncryptedWithin(SyncLimits::MaxTextBytes));
    FMemo->setObjectName(QStringLiteral("CommentMemo"));
    connect(FMemo, &TNoteEdit::Cut, this, [this] { ShowBaseHint(FMemo->CutMessage()); });
    FMemo->setFont(Theme::DesignFont(14));
    FMemo->setFrameShape(QFrame::NoFrame);
    FMemo->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:%1;}").arg(Theme::Css(Theme::Ink)));
    FMemoLabel = new QLabel(QStringLiteral("Notes"), memoFrame);
    FMemoLabel->setObjectName(QStringLiteral("CommentLabel"));
    FMemoLabel->setFont(Theme::DesignFont(14));
    FMemoLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
    FMemoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FMemoLabel->setContentsMargins(4, 4, 0, 0);
    // The label lies over the memo in the same grid cell and lets mouse events through to it; it
    // shows only while the note is empty.
    FMemoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    memoGrid->addWidget(FMemo, 0, 0);
    memoGrid->addWidget(FMemoLabel, 0, 0);
    // Also fires for SetNote, but TakeFields returns early while FFilling is set.
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
        FMemoLabel->setVisible(FMemo->document()->isEmpty());
        TakeFields();
    });
    column->addWidget(memoFrame, 1);

    // cancel and delete
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new TQMRectangle(page, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("AllCancelBtn"));
    cancel->SetFill(Theme::Muted);
    connect(cancel, &QAbstractButton::clicked, this, [this] { AllCancelBtnClick(); });
    auto* remove = new TQMRectangle(page, QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("DeleteBtn"));
    remove->SetFill(QColor(0xD9, 0x53, 0x4F));
    connect(remove, &QAbstractButton::clicked, this, [this] { DeleteBtnClick(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(remove, 1);
    column->addLayout(buttons);

    WireTopBar(this, [this] { NavLeftLayoutClick(); }, [this] { HelpImageClick(); });
}

QLineEdit* TCardInfoEditor::Edit(TField field) const { return FRows[size_t(field)]->Edit(); }

void TCardInfoEditor::ClearFocus() { ClearFormFocus(this); }

void TCardInfoEditor::ShowFields()
{
    // Stops the textEdited and textChanged handlers from copying half-filled widgets back into the
    // state.
    FFilling = true;
    const TCardEditorFields& f = FState->Fields();
    FCardNameEdit->setText(f.CardName);
    const QString texts[ceCount] = {f.Issued, f.ProcBy, f.Brand, f.Name, f.No, f.CVV, f.ExpDate};
    for (int i = 0; i < ceCount; ++i) {
        FRows[size_t(i)]->Edit()->setText(texts[i]);
        FRows[size_t(i)]->UpdateCaption();
    }
    // The memo's text is replaced only when the note differs from it.
    if (FMemo->Note() != f.Note)
        FMemo->SetNote(f.Note);
    FMemoLabel->setVisible(f.Note.isEmpty());
    FFilling = false;
}

void TCardInfoEditor::TakeFields()
{
    if (FFilling)
        return;
    TCardEditorFields& f = FState->Fields();
    f.CardName = FCardNameEdit->text();
    f.Issued = Edit(ceIssued)->text();
    f.ProcBy = Edit(ceProcBy)->text();
    f.Brand = Edit(ceBrand)->text();
    f.Name = Edit(ceName)->text();
    // The masked text is taken as shown; Store turns it into the stored number.
    f.No = Edit(ceNo)->text();
    f.CVV = Edit(ceCVV)->text();
    f.ExpDate = Edit(ceExp)->text();
    f.Note = FMemo->Note();
}

void TCardInfoEditor::LoadFromDB()
{
    // A read error is logged and shown; the form still shows the texts the state holds.
    try {
        FState->LoadFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardInfoEditor.LoadFromDB error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The card could not be read: ") + QString::fromUtf8(e.what()));
    }
    ShowFields();
    // Retaken here too, because a read that throws skips the state's own snapshot.
    FState->TakeSnapshot();
}

void TCardInfoEditor::StoreToDB(const std::function<void()>& yesProc, const std::function<void()>& noProc)
{
    // Read once more so the comparison sees the latest texts.
    TakeFields();
    // No change, or a label the state would not store, goes on as if saved.
    if (!FState->WasChanges()) {
        if (yesProc)
            yesProc();
        return;
    }
    // Any answer other than Yes runs noProc and stores nothing.
    if (Ask(this, QStringLiteral("Save Changes in Card Information?")) != mrYes) {
        if (noProc)
            noProc();
        return;
    }
    QString error;
    // On a refused store the error is shown and neither callback runs, so the form stays open.
    if (!FState->Store(&error)) {
        ShowErrorMessage(error);
        return;
    }
    if (yesProc)
        yesProc();
}

void TCardInfoEditor::ZINGModeOn(bool value)
{
    for (TFieldRow* row : FRows)
        row->SetZingVisible(value);
}

void TCardInfoEditor::Zing(const QString& text)
{
    if (text.isEmpty())
        return;
    ClearFocus();
    // Runs whether or not the user chose to save. The form closes with mrTyped only when the text
    // was typed or left on the clipboard; otherwise it stays open.
    const auto typeAndClose = [this, text] {
        const TZingResult result = Keystrokes().Zing(text);
        if (result == TZingResult::zrTyped || result == TZingResult::zrClipboardOnly)
            done(mrTyped);
    };
    StoreToDB(typeAndClose, typeAndClose);
}

void TCardInfoEditor::NavLeftLayoutClick()
{
    ClearFocus();
    // Closes with mrOk when there was nothing to save or the save worked, and with mrCancel when
    // the user declines.
    StoreToDB([this] { done(mrOk); }, [this] { done(mrCancel); });
}

// Closes with mrCancel without asking about changes.
void TCardInfoEditor::reject() { done(mrCancel); }

void TCardInfoEditor::AllCancelBtnClick() { done(mrCancel); }

void TCardInfoEditor::DeleteBtnClick()
{
    // A new card has nothing stored to delete, so the form just cancels.
    if (FState->Card().IsNew()) {
        done(mrCancel);
        return;
    }
    ClearFocus();
    // The question names the card by its Issued-by text.
    if (Ask(this, QStringLiteral("Delete \"%1\"?").arg(Edit(ceIssued)->text())) != mrYes)
        return;
    try {
        FState->Delete();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TCardInfoEditor.DeleteBtnClick error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The card could not be deleted: ") + QString::fromUtf8(e.what()));
        return;
    }
    done(mrOk);
}

void TCardInfoEditor::HelpImageClick() { OpenHelpForm(this, htmNone); }

void TCardInfoEditor::FormShow()
{
    TBaseForm::FormShow();
    if (!FNeedsLoad)
        return; // back after a question or the lock: what the user typed stays
    FNeedsLoad = false;
    LoadFromDB();
}

void TCardInfoEditor::done(int result)
{
    // Every close makes the next showing read the card again, so a reused form does not keep the
    // previous card's texts.
    FNeedsLoad = true;
    TBaseForm::done(result);
}

bool TCardInfoEditor::eventFilter(QObject* watched, QEvent* e)
{
    // Focusing the label while it shows the design caption empties it and takes the empty text
    // into the state.
    if (watched == FCardNameEdit && e->type() == QEvent::FocusIn &&
        FCardNameEdit->text() == QLatin1String(TCardEditorState::kLabelCaption)) {
        FCardNameEdit->clear();
        TakeFields();
    }
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
