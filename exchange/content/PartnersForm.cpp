/*
 * Builds the partner code window and routes its actions to a TPartnerEditor that the form owns;
 * the editor holds the code list, and the grid paints it through a custom delegate. A pressed row
 * becomes the current row and copies its code into the edit field. Add checks that code, first its
 * format and then with the server in the background, downloads and imports the archives, stores
 * the code and regrows the grid, and Refresh follows each addition. The editor reports download
 * start, progress and end through callbacks that drive a progress window. Two static hooks, album
 * display and archive import, can be replaced.
 */
#include "exchange/content/PartnersForm.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/HelpForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiClock.h"
#include "core/ui/UiPictures.h"
#include "exchange/content/PartnerEditor.h"
#include "exchange/destinations/DestinationImport.h"
#include "exchange/impexp/ImportWindows.h"
#include "pictures/album/AlbumShield.h"
#include "records/main/RecordsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm {

// The partner's pictures in the read-only album; the opener steps aside
// meanwhile.
std::function<void(QWidget*, const QString&)> TPartnersForm::ShowPartnerAlbum = [](QWidget* opener, const QString& code) {
    // The album is modal. When the opener is a TBaseForm, HideOnTimer is asked before exec and
    // cancelled after it, and the opener is shown again; any other opener is left untouched.
    TAlbumShield album(TAlbumSource::Partner(code));
    auto* form = qobject_cast<TBaseForm*>(opener);
    if (form)
        form->HideOnTimer();
    album.exec();
    if (form) {
        form->CancelHideOnTimer();
        form->show();
    }
};

// The archive import of the import/export window, with its progress and
// questions, on the user database.
std::function<bool(const QString&)> TPartnersForm::ImportArchive = [](const QString& path) {
    // The import window has no parent. The import works on the user database, and its boolean
    // result becomes the hook's result.
    TImportWindows ui(nullptr);
    TDestinationImport import(ui, TMainDM::RequireUserDB());
    return import.ImportPathFile(path, false);
};

namespace {

// Text colour of both grid columns, and of the code field too.
const QColor RowText{0x02, 0x56, 0x84};
// Colour of the veil over the current row, laid at 40% opacity.
const QColor Selection{0x78, 0xBA, 0xDC};

// Paints the partner rows: white cells, "Partner N" and the code in bold,
// the selected row under a light blue veil.
class TPartnerRowDelegate final : public QStyledItemDelegate {
public:
    // The delegate is parented to the form and reads the form's codes and current row at every
    // paint, so no text is kept in table items.
    TPartnerRowDelegate(TPartnersForm* form) : QStyledItemDelegate(form), FForm(form) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->fillRect(option.rect, Qt::white);
        p->setPen(Theme::CardLine);
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // A row past the code list, or one with an empty code, gets only the white cell and its
        // bottom line; with three codes, rows 3 to 6 stay blank.
        const QStringList& codes = FForm->Codes();
        if (index.row() < codes.size() && !codes[index.row()].isEmpty()) {
            p->setFont(Theme::DesignFont(15, true));
            p->setPen(RowText);
            // Column 0 shows the 1-based position, so row 0 reads "Partner 1"; column 1 shows the
            // code in upper case.
            const QString text = index.column() == 0 ? QStringLiteral("Partner %1").arg(index.row() + 1)
                                                     : codes[index.row()].toUpper();
            // Only the first column is inset by 10 px, because its text is left-aligned while the
            // code is centred.
            const QRect r = option.rect.adjusted(index.column() == 0 ? 10 : 0, 0, 0, 0);
            p->drawText(r, Qt::AlignVCenter | (index.column() == 0 ? Qt::AlignLeft : Qt::AlignHCenter), text);
        }
        // The veil can also cover a blank row, since FCurrentRow may point at any row of the grid.
        if (index.row() == FForm->CurrentRow()) {
            QColor veil = Selection;
            veil.setAlphaF(0.4);
            p->fillRect(option.rect, veil);
        }
        p->restore();
    }

private:
    TPartnersForm* FForm;
};

// Round bar button whose picture is named after it, so "SaveBtn" gets "SaveBtnImage"; the parent
// widget owns it.
TRoundButton* BarButton(QWidget* parent, const QString& name, const QString& picture, const QColor& fill, const QColor& ring)
{
    auto* b = new TRoundButton(parent, fill, ring);
    b->setObjectName(name);
    b->AddPicture(name + QStringLiteral("Image"), picture);
    return b;
}

} // namespace

TPartnersForm::TPartnersForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("PartnersForm")), FEditor(std::make_unique<TPartnerEditor>(TMainDM::RequireUserDB()))
{
    setWindowTitle(QStringLiteral("Partner Editor"));
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Partner Editor"), page);
    caption->setObjectName(QStringLiteral("CaptionLabel"));
    caption->setFont(Theme::DesignFont(21, true));
    caption->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    auto* help = new TClickArea(page);
    help->setObjectName(QStringLiteral("HelpImage"));
    help->SetPicture(UiPicture(QStringLiteral("help-small.svg"), QSize(26, 26), 4.0));
    help->setFixedSize(36, 36);
    head->addWidget(caption, 1);
    head->addWidget(help);
    column->addLayout(head);
    column->addSpacing(12);

    FGrid = new QTableWidget(page);
    FGrid->setObjectName(QStringLiteral("PartnerGrid"));
    FGrid->setColumnCount(2);
    // The headers are hidden and the rows fixed at 40 px, so the grid's look comes only from the
    // delegate.
    FGrid->horizontalHeader()->hide();
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    FGrid->verticalHeader()->setDefaultSectionSize(40);
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setShowGrid(false);
    // Qt selection is off; the current row lives in FCurrentRow, and the delegate paints it.
    FGrid->setSelectionMode(QAbstractItemView::NoSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setFocusPolicy(Qt::NoFocus);
    FGrid->setItemDelegate(new TPartnerRowDelegate(this));
    FGrid->setStyleSheet(QStringLiteral("QTableWidget{background:white;border:1px solid %1;border-radius:10px;}")
                             .arg(Theme::Css(Theme::CardLine)));
    // Room for seven 40 px rows plus 4 px: 7 * 40 + 4 = 284 px, which matches the seven-row
    // minimum kept by UpdateRowCount and Add.
    FGrid->setFixedHeight(7 * 40 + 4);
    // A press on a blank row still sets the current row but clears the field (see setFCurrentRow).
    connect(FGrid, &QTableWidget::cellPressed, this, [this](int row, int) { setFCurrentRow(row); });
    column->addWidget(FGrid);
    column->addSpacing(14);

    FCodeRectangle = new QWidget(page);
    FCodeRectangle->setObjectName(QStringLiteral("CodeRectangle"));
    FCodeRectangle->setAttribute(Qt::WA_StyledBackground);
    FCodeRectangle->setStyleSheet(QStringLiteral("#CodeRectangle{background:white;border:1px solid %1;border-radius:10px;}")
                                      .arg(Theme::Css(Theme::CardLine)));
    auto* codeRow = new QHBoxLayout(FCodeRectangle);
    codeRow->setContentsMargins(12, 6, 8, 6);
    FCodeEditAlt = new QLineEdit(FCodeRectangle);
    FCodeEditAlt->setObjectName(QStringLiteral("CodeEditAlt"));
    FCodeEditAlt->setMaxLength(6);
    FCodeEditAlt->setAlignment(Qt::AlignCenter);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    // 16 * 4 / 3 is integer arithmetic: 64 / 3 gives 21 px.
    mono.setPixelSize(16 * 4 / 3);
    mono.setBold(true);
    FCodeEditAlt->setFont(mono);
    FCodeEditAlt->setPlaceholderText(QStringLiteral("Partner code"));
    FCodeEditAlt->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:transparent;border:none;}")
                                    .arg(Theme::Css(RowText)));
    // textEdited fires on user typing, not on setText, so the upper-casing done in the handler
    // does not call it again.
    connect(FCodeEditAlt, &QLineEdit::textEdited, this, [this] { CodeEditAltChangeTracking(); });
    // Enter acts like the Add button: add, then refresh the partner content.
    connect(FCodeEditAlt, &QLineEdit::returnPressed, this, [this] {
        Add();
        Refresh();
    });
    FAddButton = new TQMRectangle(FCodeRectangle, QStringLiteral("Add"));
    FAddButton->setObjectName(QStringLiteral("AddButton"));
    FAddButton->setFixedSize(88, 36);
    codeRow->addWidget(FCodeEditAlt, 1);
    codeRow->addWidget(FAddButton);
    connect(FAddButton, &QAbstractButton::clicked, this, [this] {
        Add();
        Refresh();
    });
    column->addWidget(FCodeRectangle);
    column->addStretch(1);

    FButtonBar = new QWidget(page);
    FButtonBar->setObjectName(QStringLiteral("ButtonBar"));
    auto* bar = new QHBoxLayout(FButtonBar);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* undo = BarButton(FButtonBar, QStringLiteral("UndoBtn"), QStringLiteral("undo.svg"), Qt::white, Theme::CardLine);
    auto* del = BarButton(FButtonBar, QStringLiteral("DeleteBtn"), QStringLiteral("card-delete.svg"), Theme::Ink, QColor());
    auto* edit = BarButton(FButtonBar, QStringLiteral("EditBtn"), QStringLiteral("refresh.svg"), Theme::Ink, QColor());
    auto* gallery =
        BarButton(FButtonBar, QStringLiteral("GalleryRectangle"), QStringLiteral("preview-light.svg"), Theme::Ink, QColor());
    auto* save = BarButton(FButtonBar, QStringLiteral("SaveBtn"), QStringLiteral("check.svg"), Theme::Accent, QColor());
    bar->addWidget(undo);
    bar->addStretch(1);
    bar->addWidget(del);
    bar->addWidget(edit);
    bar->addWidget(gallery);
    bar->addStretch(1);
    bar->addWidget(save);
    column->addWidget(FButtonBar);

    connect(undo, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(save, &QAbstractButton::clicked, this, [this] { done(mrOk); });
    connect(del, &QAbstractButton::clicked, this, [this] { Delete(); });
    connect(edit, &QAbstractButton::clicked, this, [this] { EditBtnClick(); });
    connect(gallery, &QAbstractButton::clicked, this, [this] { PreviewPartner(); });
    connect(help, &TClickArea::Clicked, this, [this] { OpenHelpForm(this, htmNone); });
    TTopBar* top = TopBar();
    // The right navigation arrow has no use on this form.
    top->NavRigth()->setVisible(false);
    connect(top->NavLeft(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    connect(top->TitleImage(), &TClickArea::Clicked, this, [this] { done(8); });

    // One timer, reused by SetNextFocusEdit; its handler stops it first, so it fires once per
    // Start.
    FFocusTimer = UiClock().CreateTimer();
    FFocusTimer->SetHandler([this] {
        FFocusTimer->Stop();
        if (FNextFocusEdit)
            FNextFocusEdit->setFocus();
        FNextFocusEdit = nullptr;
    });

    // The lambda reads the static hook at each call, so a hook replaced after construction still
    // applies; with no hook, every archive counts as not imported.
    FEditor->ImportArchive = [](const QString& path) { return ImportArchive ? ImportArchive(path) : false; };
    FEditor->OnDownloadStart = [this] { OnStart(); };
    FEditor->OnDownloadProgress = [this](int percent) { OnProgress(percent); };
    FEditor->OnArchivesDone = [this](bool came) { OnArchivesDone(came); };

    // A load error is only logged (see LoadFromDB), and the grid then takes its row count from
    // whatever list the editor holds.
    LoadFromDB();
    setFCurrentRow(-1);
    UpdateRowCount();
    FinishCreate();
}

TPartnersForm::~TPartnersForm()
{
    // A download still running is stopped and its events dropped; its
    // progress window goes with it (nothing else would close it).
    if (FEditor->IsDownloading() && ProgressForm) {
        ProgressForm->close();
        delete ProgressForm;
    }
    FEditor->OnArchivesDone = nullptr;
    FEditor->OnDownloadStart = nullptr;
    FEditor->OnDownloadProgress = nullptr;
    FEditor->StopDownloads();
    // The focus timer's handler uses this form, so it is stopped here.
    FFocusTimer->Stop();
}

// The grid, the delegate and every action read the editor's list; the form keeps no copy.
const QStringList& TPartnersForm::Codes() const { return FEditor->Codes(); }

void TPartnersForm::Notice(const QString& text, bool isLong, int holdMs)
{
    // Kept so LastNotice can report the last text shown. A positive holdMs wins over both
    // defaults, as the checking notice does with CheckingNoticeMs.
    FLastNotice = text;
    // long texts stay until they can be read
    ShowBaseHint(text, holdMs > 0 ? holdMs : isLong ? LongNoticeMs : BaseHintHoldMs);
}

void TPartnersForm::LoadFromDB()
{
    // A database error is logged, and the form still opens.
    try {
        FEditor->LoadFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TPartnersForm.LoadFromDB error: ") + QString::fromUtf8(e.what()));
    }
}

void TPartnersForm::UpdateRowCount()
{
    const int n = Codes().size();
    // At least seven rows keep the fixed-height grid filled: 3 codes give 7 rows, 9 codes give 9.
    FGrid->setRowCount(n > 6 ? n : 7);
    FGrid->viewport()->update();
}

QString TPartnersForm::getCode() const { return FCodeEditAlt->text(); }

void TPartnersForm::setCode(const QString& code) { FCodeEditAlt->setText(code.toUpper()); }

void TPartnersForm::CodeEditAltChangeTracking()
{
    // setText moves the cursor to the end, so the position is read first and put back. Typing "a"
    // after "AB" in "ABC" gives "ABAC", with the cursor after the third letter.
    const int pos = FCodeEditAlt->cursorPosition();
    const QString upper = FCodeEditAlt->text().toUpper();
    // Text that is already in upper case is not set again, so the cursor is left alone.
    if (upper != FCodeEditAlt->text()) {
        FCodeEditAlt->setText(upper);
        FCodeEditAlt->setCursorPosition(pos);
    }
}

void TPartnersForm::setFCurrentRow(int row)
{
    const QStringList& codes = Codes();
    // A row with no code, whether -1 or past the list, clears the field.
    if (row >= 0 && row < codes.size())
        setCode(codes[row]);
    else
        FCodeEditAlt->clear();
    // FCurrentRow may be a blank row inside the grid; any row outside the grid becomes -1.
    FCurrentRow = row >= 0 && row < FGrid->rowCount() ? row : -1;
    FGrid->viewport()->update();
}

void TPartnersForm::SetNextFocusEdit(QLineEdit* edit)
{
    FNextFocusEdit = edit;
    // The focus is set 50 ms later by the timer, not at once; a second call before then replaces
    // the edit to be focused.
    FFocusTimer->Start(50);
}

bool TPartnersForm::CheckCode(const QString& code)
{
    // The format is checked locally first. Only a well-formed code is sent to the server; any
    // other result is reported below without a wait.
    TPartnerEditor::TCodeCheck check = FEditor->CheckCodeFormat(code);
    if (check == TPartnerEditor::ccOk) {
        // The server is asked in the background: the window repaints, takes
        // clicks and can be left meanwhile; the notice stays until the answer.
        Notice(QStringLiteral("Checking..."), false, CheckingNoticeMs);
        FChecking = true;
        // Add is disabled while asking, and FChecking makes Add and Refresh return at once, so
        // pressing Enter cannot start a second check.
        FAddButton->setEnabled(false);
        const std::optional<TPartnerEditor::TCodeCheck> answer = WaitInBackground<TPartnerEditor::TCodeCheck>(
            this, [code](const std::function<bool()>& cancelled) {
                return TPartnerEditor::CheckCodeOnServer(code, cancelled);
            });
        FChecking = false;
        FAddButton->setEnabled(true);
        if (!answer) // the window was left while it asked
            return false;
        check = *answer;
    }
    if (check == TPartnerEditor::ccOk) {
        Notice(QStringLiteral("Checking...")); // the notice goes as it did before the wait
        return true;
    }
    // The editor supplies the text for each failure and says whether it is long enough to need
    // LongNoticeMs.
    Notice(TPartnerEditor::Notice(check), TPartnerEditor::IsLongNotice(check));
    return false;
}

void TPartnersForm::Add()
{
    if (FChecking)
        return; // the code in the field is being checked already
    const QString code = getCode();
    if (!CheckCode(code)) {
        // The field gets its focus back only while the window is shown, so not after the window
        // was left during the check.
        if (isVisible())
            SetNextFocusEdit(FCodeEditAlt);
        return;
    }
    // The archives are downloaded and imported before the code is stored; a failure in either step
    // is logged, and the other step still runs.
    DownloadAndImportArchives(code);
    try {
        FEditor->AddCode(code);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TPartnersForm.AddCodeToDB error: ") + QString::fromUtf8(e.what()));
    }
    const int n = Codes().size();
    // One blank row is added past the codes once there are six or more: 6 codes give 7 rows, 8
    // give 9, fewer keep 7. Clearing the current row next also empties the field.
    FGrid->setRowCount(n >= 6 ? n + 1 : 7);
    setFCurrentRow(-1);
}

void TPartnersForm::DownloadAndImportArchives(const QString& code)
{
    try {
        // Exceptions are caught here so that Add goes on to store the code.
        FEditor->DownloadAndImportArchives(code);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TPartnersForm.DownloadAndImportArchives error: ") + QString::fromUtf8(e.what()));
    }
}

void TPartnersForm::Refresh()
{
    if (FChecking)
        return; // the refresh follows the addition that is being checked
    // The content refresh gets the current code list and an empty second argument.
    PartnerContent().StartUpdate(Codes(), {});
}

void TPartnersForm::Delete()
{
    const QStringList& codes = Codes();
    // A row that holds a code is needed; -1 or a blank row only brings a notice.
    if (FCurrentRow < 0 || FCurrentRow >= codes.size()) {
        Notice(QStringLiteral("Please, select partner to delete"));
        return;
    }
    // The last remaining code cannot be deleted.
    if (codes.size() == 1) {
        Notice(QStringLiteral("At least one Partner must be active"));
        return;
    }
    try {
        FEditor->DeleteCode(codes[FCurrentRow]);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TPartnersForm.DeleteCodeFromDB error: ") + QString::fromUtf8(e.what()));
        // On a database error nothing else changes: no notice is shown, and the selection and rows
        // stay.
        return;
    }
    Notice(QStringLiteral("Partner deleted"));
    setFCurrentRow(-1);
    UpdateRowCount();
}

void TPartnersForm::PreviewPartner()
{
    const QStringList& codes = Codes();
    // Nothing happens when there is no selection or the row is blank.
    if (FCurrentRow < 0 || FCurrentRow >= codes.size() || codes[FCurrentRow].isEmpty())
        return;
    if (ShowPartnerAlbum)
        ShowPartnerAlbum(this, codes[FCurrentRow]);
}

void TPartnersForm::EditBtnClick()
{
    // The bar turns once around, then the content is refreshed.
    if (!FBarTurn) {
        // Created on the first click and kept; later clicks reuse it.
        FBarTurn = new QVariantAnimation(this);
        FBarTurn->setStartValue(0.0);
        FBarTurn->setEndValue(360.0);
        FBarTurn->setDuration(400);
        FBarTurn->setEasingCurve(QEasingCurve::OutCubic);
        // The refresh comes when the turn ends, 400 ms after the start, with the ease slowing near
        // 360 degrees.
        connect(FBarTurn, &QVariantAnimation::finished, this, [this] { Refresh(); });
    }
    // stop followed by start sends a turn already under way back to 0.
    FBarTurn->stop();
    FBarTurn->start();
}

void TPartnersForm::OnStart()
{
    // The progress window is created on the first start callback and reused while it exists.
    if (!ProgressForm)
        ProgressForm = new TProgressForm;
    ProgressForm->ProgressLabel()->setText(QStringLiteral("Downloading..."));
    ProgressForm->show();
}

void TPartnersForm::OnProgress(int percent)
{
    if (ProgressForm)
        ProgressForm->ProgressBar()->setValue(percent);
}

void TPartnersForm::OnArchivesDone(bool filesCame)
{
    if (ProgressForm) {
        ProgressForm->close();
        delete ProgressForm;
    }
    // A records form that exists is told to refresh only when files came.
    if (filesCame && RecordsForm)
        RecordsForm->SetRefreshNeed(true);
    FGrid->viewport()->update();
}

} // namespace qm
