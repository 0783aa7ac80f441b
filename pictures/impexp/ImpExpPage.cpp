/*
 * Builds the import/export page's widgets around a TImpExpModel and routes work between them. The
 * model's hooks call back into the faces window for questions, hints, reloading the Add page's
 * lists and the progress window. The grid view's pointer events are turned into cells and window
 * points and handed to the model. Each button runs a model command, then AfterCommand refreshes
 * the buttons, grid and selection count. The page also receives face packs, either shared ones or
 * packs picked from disk, and exports faces as a pack through ExportHooks. Which buttons show
 * depends on whether faces wait for import.
 */
#include "pictures/impexp/ImpExpPage.h"
#include "challenge/ChallengeModel.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/LogFile.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/album/ListSelector.h"
#include "pictures/compare/CompareWindow.h"
#include "pictures/editor/AcquirePage.h"
#include "pictures/faces/PageButton.h"
#include "pictures/impexp/ImpExpGridView.h"
#include "pictures/packs/FacePackFormat.h"
#include "core/text/NumberText.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

namespace qm {

namespace {
// Shown when a pack gave no face and neither a limit nor the vault explains why.
const char* const kNotValidPackText = "Is not valid Quillmere ZIP file";
constexpr int kPackGridLeft = 12;
constexpr int kPackGridTop = 68;
// The panel holds exactly four rows of cells.
constexpr int kPackGridHeight = 4 * TImpExpModel::CellSize;
} // namespace

// A replaceable static hook. CompareBtnClick calls it only when it is set.
std::function<void(TImpExpPage&)> TImpExpPage::OpenCompare = [](TImpExpPage& page) { ShowCompareForm(page.window()); };

TImpExpPage::TImpExpPage(QWidget* parent, TBaseMainForm& form)
    : QWidget(parent), FForm(form),
      FModel(form.PageModel(),
             TImpExpHooks{[this](const QString& q) { return TBaseMainForm::Ask(&FForm, q); },
                          [this](const QString& q) { return TBaseMainForm::AskNoFirst(&FForm, q); },
                          [this](const QString& text) { FForm.ShowBaseHint(text); },
                          [this](TCurrentAddTabMode mode) {
                              // ListChanged marks the Add tab as unprepared, reloads only the list
                              // that changed, then refreshes its count.
                              FForm.SetAddTabPrepared(false);
                              if (mode == catPersonal)
                                  FForm.LoadPersonalImage();
                              else
                                  FForm.LoadCommunityImage();
                              FForm.UpdateCountLabelFromAddTab();
                          },
                          [this] { FForm.SelectTab(FForm.AddTab()); },
                          [this](const QString& text, int percent) { ShowProgress(text, percent); }})
{
    setObjectName(QStringLiteral("ImpExpPage"));
    setGeometry(0, 0, 360, 527);

    FPersonalSelector = new TListSelector(this, QStringLiteral("PersonalLRectanle"), QStringLiteral("Familiar"),
                                            [this] { PersonalLRectanleClick(); });
    FPersonalSelector->setGeometry(kPackGridLeft + 20, 4, 140, 38);
    FCommunitySelector = new TListSelector(this, QStringLiteral("CommunitylLRectanle"), QStringLiteral("LookALikes"),
                                             [this] { CommunitylLRectanleClick(); });
    FCommunitySelector->setGeometry(kPackGridLeft + 176, 4, 140, 38);

    FCountLabel = NewDesignLabel(this, QStringLiteral("0 faces selected"), 13, false, Theme::Ink);
    FCountLabel->setObjectName(QStringLiteral("InmExptSelCountLabel"));
    FCountLabel->setAlignment(Qt::AlignCenter);
    FCountLabel->setGeometry(kPackGridLeft, 46, 336, 20);
    FImportNote = NewDesignLabel(this, QString(), 11, false, Theme::Muted);
    FImportNote->setObjectName(QStringLiteral("ImportNote"));
    FImportNote->setAlignment(Qt::AlignCenter);
    FImportNote->setGeometry(kPackGridLeft, 402, 336, 15);
    FProgressBar = new QProgressBar(this);
    FProgressBar->setObjectName(QStringLiteral("ExpProgressBar"));
    FProgressBar->setTextVisible(false);
    FProgressBar->setGeometry(kPackGridLeft + 40, 64, 256, 5);
    FProgressBar->setStyleSheet(QStringLiteral("QProgressBar{background:#E3EEF4;border:none;border-radius:2px;}"
                                               "QProgressBar::chunk{background:%1;border-radius:2px;}")
                                    .arg(Theme::Css(Theme::Accent)));
    FProgressBar->hide();

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ImpExpRectangle"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#ImpExpRectangle{background:white;border:1px solid %1;}").arg(Theme::Css(Theme::CardLine)));
    // The panel is 4 pixels wider and taller than the cells: the grid sits inside it at a 2-pixel
    // inset on each side.
    panel->setGeometry(kPackGridLeft, kPackGridTop, TImpExpModel::Columns * TImpExpModel::CellSize + 4, kPackGridHeight);
    FGrid = new TImpExpGridView(panel, FModel);
    FGrid->setGeometry(2, 2, TImpExpModel::Columns * TImpExpModel::CellSize, kPackGridHeight - 4);
    // The view hands over points in its own coordinates; the page maps them to cells and to window
    // points.
    FGrid->OnPress = [this](const QPointF& p, bool shift) { ImpExpGridMouseDown(p, shift); };
    FGrid->OnRelease = [this](const QPointF& p) { ImpExpGridMouseUp(p); };

    struct TButton {
        const char* name;
        const char* picture;
        const char* caption;
        std::function<void()> run;
    };
    // The two import buttons both run ImportSelBtnClick.
    const TButton buttons[] = {
        {"ExportSelBtn", "pack-export.svg", "Share", [this] { ExportSelBtnClick(); }},
        {"CompareBtn", "pack-compare.svg", "Compare", [this] { CompareBtnClick(); }},
        {"AlShareSelAllBtn", "face-select-all.svg", "Choose All", [this] { AlShareSelAllBtnClick(); }},
        {"AlShareRejAllBtn", "pack-reject.svg", "Reject All", [this] { AlShareRejAllBtnClick(); }},
        {"AlShareImpAllBtn", "pack-import.svg", "Selected", [this] { ImportSelBtnClick(); }},
        {"ImportSelBtn", "pack-import.svg", "Import", [this] { ImportSelBtnClick(); }},
        {"ImpExpUndoBtn", "", "Cancel", [this] { ImpExpUndoBtnClick(); }},
        {"ImpExpSaveBtn", "", "Done", [this] { ImpExpSaveBtnClick(); }},
    };
    for (const TButton& b : buttons) {
        auto* button = new TPageButton(this, QLatin1String(b.name), QLatin1String(b.picture), QLatin1String(b.caption));
        // Each button gets its own copy of the table's function.
        connect(button, &QAbstractButton::clicked, this, b.run);
        FButtons << button;
    }
    // browsing: export and compare; importing: the three import buttons
    Button(QStringLiteral("ExportSelBtn"))->setGeometry(96, 418, 71, 57);
    Button(QStringLiteral("CompareBtn"))->setGeometry(193, 418, 71, 57);
    Button(QStringLiteral("AlShareSelAllBtn"))->setGeometry(40, 418, 80, 57);
    Button(QStringLiteral("AlShareRejAllBtn"))->setGeometry(140, 418, 80, 57);
    Button(QStringLiteral("AlShareImpAllBtn"))->setGeometry(240, 418, 80, 57);
    // Shares its place with AlShareImpAllBtn; UpdateButtons always hides ImportSelBtn.
    Button(QStringLiteral("ImportSelBtn"))->setGeometry(240, 418, 80, 57);
    Button(QStringLiteral("ImpExpUndoBtn"))->setGeometry(96, 488, 71, 28);
    Button(QStringLiteral("ImpExpSaveBtn"))->setGeometry(193, 488, 71, 28);
    // Sets the buttons at once for whether faces already wait.
    UpdateButtons();
    // the duplicate finder reloads this grid after it deleted a face
    SetImportPageReload([this] { LoadImpExpGrid(); });
}

// The reload hook is cleared so the duplicate finder cannot call a page that is gone.
TImpExpPage::~TImpExpPage() { SetImportPageReload(nullptr); }

QWidget* TImpExpPage::Button(const QString& name) const
{
    // A name missing from the table gives nullptr. The callers use the result at once, so every
    // name they pass must be in the table.
    for (TPageButton* b : FButtons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

void TImpExpPage::UpdateButtons()
{
    const bool importing = FModel.Importing();
    for (const char* name : {"AlShareSelAllBtn", "AlShareRejAllBtn", "AlShareImpAllBtn"})
        Button(QLatin1String(name))->setVisible(importing);
    // Export and compare are offered while browsing.
    for (const char* name : {"ExportSelBtn", "CompareBtn"}) {
        QWidget* b = Button(QLatin1String(name));
        b->setVisible(!importing);
        b->setEnabled(!importing);
    }
    Button(QStringLiteral("ImportSelBtn"))->hide();
    FImportNote->setVisible(importing);
    const int waiting = FModel.Library().GetForImportCount();
    // MarkedCount may compute the nearness of every waiting face the first time it is called.
    const int marked = FModel.MarkedCount();
    const QString faces = Counted(waiting, QStringLiteral("face"), QStringLiteral("faces"));
    if (marked == 0)
        FImportNote->setText(waiting == 1 ? QStringLiteral("%1 waiting: pick it to keep it").arg(faces)
                                          : QStringLiteral("%1 waiting: pick the ones to keep").arg(faces));
    else
        FImportNote->setText(QStringLiteral("%1 waiting; %2 marked (!) %3 like your %4")
                                 .arg(faces)
                                 .arg(marked)
                                 .arg(marked == 1 ? QStringLiteral("looks") : QStringLiteral("look"))
                                 .arg(FModel.Mode() == catPersonal ? QStringLiteral("LookALikes")
                                                                   : QStringLiteral("own faces")));
    FPersonalSelector->SetCurrent(FModel.Mode() == catPersonal);
    FCommunitySelector->SetCurrent(FModel.Mode() == catCommunity);
}

void TImpExpPage::SetCurrentImpExpMode(TCurrentAddTabMode mode)
{
    FModel.SetCurrentImpExpMode(mode);
    AfterCommand();
}

void TImpExpPage::LoadImpExpGrid()
{
    FModel.LoadImpExpGrid();
    AfterCommand();
}

void TImpExpPage::AfterCommand()
{
    // Each step reads the model's new state, so this runs after every command.
    UpdateButtons();
    FGrid->SetScrollPosition(FGrid->ScrollPosition());
    FGrid->update();
    UpdateImpExpSelCount();
    update();
}

void TImpExpPage::UpdateImpExpSelCount() { FCountLabel->setText(FModel.SelCountText()); }

void TImpExpPage::ShowProgress(const QString& text, int percent)
{
    // An empty text frees the shared progress form and forgets it, so the next text creates a new
    // one.
    if (text.isEmpty()) {
        if (ProgressForm) {
            TProgressForm* form = ProgressForm;
            FreeForm(form);
            ProgressForm = nullptr;
        }
        return;
    }
    if (!ProgressForm) {
        ProgressForm = new TProgressForm;
        ProgressForm->show();
    }
    ProgressForm->ProgressLabel()->setText(text);
    ProgressForm->ProgressBar()->setValue(percent);
    // Lets the progress window repaint during a long loop without taking the user's clicks.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TImpExpPage::ImportZIPFile(const QString& fileName)
{
    // Set before the pack is read, so the Add page is not prepared again for it.
    FForm.SetAddTabPrepared(true);
    const bool read = FModel.ImportZIPFile(fileName, FForm.CurrentAddTabMode());
    // The page shows even when nothing was read, and the mode is set again to refresh its buttons
    // and grid.
    FForm.SelectTab(FForm.ImpExpTab());
    SetCurrentImpExpMode(FForm.CurrentAddTabMode());
    // A limit hint wins over the hint about faces already in the vault; neither shows when nothing
    // was read.
    if (read && FModel.LeftOutOverLimit() > 0)
        FForm.ShowBaseHint((FModel.LeftOutOverLimit() == 1
                                ? QStringLiteral("1 picture of the pack was left out: ")
                                : QStringLiteral("%1 pictures of the pack were left out: ").arg(FModel.LeftOutOverLimit()))
                           + FModel.LimitRefusal());
    else if (read && FModel.LeftOutKnown() > 0)
        FForm.ShowBaseHint(FModel.LeftOutKnown() == 1
                               ? QStringLiteral("1 face of the pack is in the vault already and was left out")
                               : QStringLiteral("%1 faces of the pack are in the vault already and were left out")
                                     .arg(FModel.LeftOutKnown()));
    return read;
}

QString TImpExpPage::PackNotReadText() const
{
    // A pack of ours beyond a limit of the reader says which limit.
    if (!FModel.LimitRefusal().isEmpty()) {
        QString text = QStringLiteral("No face of this pack was read: %1.").arg(FModel.LimitRefusal());
        if (FModel.LeftOutKnown() > 0)
            text += QStringLiteral(" %1 faces of it are in the vault already.").arg(FModel.LeftOutKnown());
        return text;
    }
    // With no limit named, either every face was held already or the pack could not be read.
    return FModel.LeftOutKnown() > 0 ? QStringLiteral("Every face of this pack is in the vault already.")
                                     : QLatin1String(kNotValidPackText);
}

void TImpExpPage::ReceiveSharedPack()
{
    // A received pack always goes to the Familiar list.
    FForm.SetCurrentAddTabMode(catPersonal);
    const QString folder = AppPaths::DataSubFolder(QLatin1String(DataFolders::Pics));
    CreateDir(folder);
    // The faces window is hidden for the whole transfer and shown again whatever the outcome.
    FForm.hide();
    const TReceivedFile received = FileTransfer().ReceiveFile(FacePack::Extension, folder + QLatin1Char('/'));
    // mrYes brings a received file; mrContinue asks for a pack on this computer instead.
    if (received.ModalResult == mrYes) {
        if (!ImportZIPFile(received.FilePath))
            ShowPlainMessage(PackNotReadText());
    } else if (received.ModalResult == mrContinue) {
        // a pack of this computer
        TAcquirePage::RunFilePicker(atZipImport, folder, [this](TExplorerForm* sender) { OnImportZipFile(sender); });
    }
    FForm.show();
}

void TImpExpPage::OnImportZipFile(TExplorerForm* picker)
{
    // A picker that is already gone is ignored.
    if (!picker)
        return;
    FForm.SetCurrentAddTabMode(catPersonal);
    // The picker closes only after a pack was read, so another file can be chosen.
    if (ImportZIPFile(picker->SelectedFile()))
        picker->SetNeedClose(true);
    else
        ShowPlainMessage(PackNotReadText());
}

TPackExportHooks TImpExpPage::ExportHooks()
{
    TPackExportHooks hooks;
    // Only an answer of 6 counts as Yes.
    hooks.AskYesNo = [this](const QString& q) { return TBaseMainForm::Ask(&FForm, q) == 6; };
    hooks.SendFile = [this](const QString& path) {
        FForm.hide();
        SendFile(Button(QStringLiteral("ExportSelBtn")), path);
        FForm.show();
    };
    hooks.ShowMessage = [](const QString& text) { ShowPlainMessage(text); };
    // The count label is overwritten on each step; the export callers restore it afterwards.
    hooks.OnProgress = [this](int done, int total) {
        FProgressBar->setMaximum(total);
        FProgressBar->setValue(done);
        FProgressBar->show();
        FCountLabel->setText(QStringLiteral("Processing %1 of %2").arg(done).arg(total));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return hooks;
}

void TImpExpPage::ExportViaEmail()
{
    // Kept because the progress hook overwrites the label.
    const QString kept = FCountLabel->text();
    ExportFacePack(TPackKind::pkFaces, FModel.SelectedPackItems(), QStringLiteral("Album Share - No images selected"),
                   ExportHooks());
    FProgressBar->hide();
    FCountLabel->setText(kept);
}

void TImpExpPage::ExportViaEmail2(TCurrentAddTabMode mode, const std::vector<TImageObject*>& picked)
{
    // Switches the page to the list first; the faces exported are the ones handed in, not the
    // grid's selection.
    SetCurrentImpExpMode(mode);
    const QString kept = FCountLabel->text();
    ExportFacePack(TPackKind::pkFaces, FModel.PackItemsOf(picked), QStringLiteral("No images selected"), ExportHooks());
    FProgressBar->hide();
    FCountLabel->setText(kept);
}

void TImpExpPage::ImportSelBtnClick()
{
    FModel.ImportSelected();
    AfterCommand();
}

void TImpExpPage::AlShareSelAllBtnClick()
{
    FGrid->update();
    UpdateImpExpSelCount();
    // ChooseAll both selects and imports; AfterCommand then shows the grid it left.
    FModel.ChooseAll();
    AfterCommand();
}

void TImpExpPage::AlShareRejAllBtnClick()
{
    FModel.RejectAll();
    AfterCommand();
}

void TImpExpPage::CompareBtnClick()
{
    if (OpenCompare)
        OpenCompare(*this);
    // The grid is reloaded whenever the compare call returns.
    LoadImpExpGrid();
}

void TImpExpPage::ImpExpUndoBtnClick()
{
    FModel.Cancel();
    AfterCommand();
}

void TImpExpPage::ImpExpSaveBtnClick() { FForm.NavLeftBtnClick(false); }

void TImpExpPage::PersonalLRectanleClick()
{
    // Clicking the list already shown does nothing, since a switch would rebuild the grid and
    // clear its selections.
    if (FModel.Mode() != catPersonal)
        SetCurrentImpExpMode(catPersonal);
    update();
}

void TImpExpPage::CommunitylLRectanleClick()
{
    if (FModel.Mode() != catCommunity)
        SetCurrentImpExpMode(catCommunity);
    update();
}

void TImpExpPage::ImpExpGridMouseDown(const QPointF& gridPos, bool shift)
{
    const QPoint cell = FGrid->CellAt(gridPos);
    // The press is passed in window coordinates, the same space Release uses to measure the tap.
    const auto action = FModel.Press(cell.x(), cell.y(), FGrid->mapTo(window(), gridPos.toPoint()), shift);
    // Only Delete All leaves an error; a question answered No leaves none.
    if (action == TImpExpModel::TPressAction::paDeleteAll && !FModel.LastError().isEmpty())
        ShowErrorMessage(FModel.LastError());
    if (action != TImpExpModel::TPressAction::paNone)
        AfterCommand();
}

void TImpExpPage::ImpExpGridMouseUp(const QPointF& gridPos)
{
    const QPoint cell = FGrid->CellAt(gridPos);
    // Repaints and recounts only when a cell was toggled.
    if (FModel.Release(cell.x(), cell.y(), FGrid->mapTo(window(), gridPos.toPoint()))) {
        FGrid->update();
        UpdateImpExpSelCount();
    }
}

} // namespace qm
