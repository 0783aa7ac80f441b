/*
 * Shows the device registry as a modal window over a list fed by TDeviceRegistry, in one of two
 * modes that SetIsSync switches. It sets the first row and the row delegate's flag, and rebuilds
 * the rows whenever the window is visible. An event filter passes raw presses and releases on the
 * list to PathsGridMouseDown and PathsGridMouseUp. These select rows and treat a short release in
 * a row's right-hand seventh as that row's button: export this device's identity, import an
 * identity, or sync with a device. A rename lays a line edit over its row and dims the list, and a
 * repeating check saves the name once it has stopped changing. Files come in through the file
 * transfer service into the sync folder, with an explorer picker as a fallback, and RegisterDevice
 * and SyncDevice read this device's identity before opening the window.
 */
#include "exchange/devices/RegForm.h"

#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/devices/DeviceRowDelegate.h"
#include "exchange/sync/DatabaseSync.h"
#include "exchange/sync/SyncImport.h"
#include "platform/DeviceInfo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Checked per axis in list coordinates: a press at (100,50) and a release at (108,59) is a tap (8
// and 9 are both within 10), while a release at (112,50) is a drag and triggers nothing.
constexpr qreal kTapDistance = 10; // a release this close to its press is a tap

// Routes the list's presses and releases to the window, and clicks on the
// page's background.
class TRegFormFilter : public QObject {
public:
    // Parented to the form, so it is destroyed with it; the viewport and page pointers are only
    // compared against the watched object, never dereferenced.
    TRegFormFilter(TRegForm* form, QWidget* viewport, QWidget* page) : QObject(form), FForm(form), FViewport(viewport), FPage(page) {}

protected:
    // Always returns false, so the list still gets every press and release for its own selection
    // and scrolling; the cast is valid because both accepted event types are QMouseEvent.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
            return false;
        const QPointF pos = static_cast<QMouseEvent*>(e)->position();
        // Viewport presses and releases both go to the form, but on the page only releases count,
        // so a background click ends a rename once, on release.
        if (watched == FViewport) {
            if (e->type() == QEvent::MouseButtonPress)
                FForm->PathsGridMouseDown(pos);
            else
                FForm->PathsGridMouseUp(pos);
        } else if (watched == FPage && e->type() == QEvent::MouseButtonRelease) {
            FForm->MainLayoutClick();
        }
        return false;
    }

private:
    TRegForm* FForm;
    QWidget* FViewport;
    QWidget* FPage;
};

// The object name doubles as the base of the picture's name, so each button's image can be found
// as "<name>Image".
TRoundButton* BottomButton(QWidget* page, const QString& name, const QString& picture)
{
    auto* b = new TRoundButton(page, Qt::white, Theme::CardLine);
    b->setObjectName(name);
    b->AddPicture(name + QStringLiteral("Image"), picture, 24);
    return b;
}


} // namespace

// The delegate must exist before SetIsSync runs at the end, because SetIsSync writes to it; the
// registry is built from the connection and this device's identity before any widget.
TRegForm::TRegForm(const TDeviceIdentity& own, TSqliteConnection& db, QWidget* parent)
    : TBaseForm(parent, QStringLiteral("RegForm"))
    , FRegistry(db, own)
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("MainLayout"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* emblem = new QLabel(page);
    emblem->setPixmap(UiPicture(QStringLiteral("device.svg"), QSize(38, 38), 4.0));
    FTitleLabel = new QLabel(QStringLiteral("Device ID"), page);
    FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    FTitleLabel->setFont(Theme::DesignFont(20, true));
    FTitleLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    // A radius of 17 on a 34-pixel-high rectangle rounds its ends into a pill.
    FSyncText = new TQMRectangle(page, QStringLiteral("SYNC"));
    FSyncText->setObjectName(QStringLiteral("Text1"));
    FSyncText->setFont(Theme::DesignFont(14, true));
    FSyncText->setFixedSize(78, 34);
    FSyncText->SetRadius(17);
    head->addWidget(emblem);
    head->addWidget(FTitleLabel, 1);
    head->addWidget(FSyncText);
    column->addLayout(head);

    FNoteLabel = new QLabel(page);
    FNoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    FNoteLabel->setWordWrap(true);
    FNoteLabel->setFont(Theme::DesignFont(12));
    FNoteLabel->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Muted)));
    column->addWidget(FNoteLabel);

    FPathsGrid = new QListWidget(page);
    FPathsGrid->setObjectName(QStringLiteral("PathsGrid"));
    // The delegate is parented to the list, so it lives exactly as long as the list that uses it.
    FDelegate = new TDeviceRowDelegate(FPathsGrid);
    FPathsGrid->setItemDelegate(FDelegate);
    FPathsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FPathsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FPathsGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FPathsGrid->setUniformItemSizes(true);
    // A press selects its row without scrolling it into view: the release
    // must land on the row that was pressed.
    FPathsGrid->setAutoScroll(false);
    FPathsGrid->setFrameShape(QFrame::NoFrame);
    FPathsGrid->setStyleSheet(QStringLiteral("QListWidget{background:white;border:1px solid %1;border-radius:12px;"
                                             "padding:2px;outline:none;}"
                                             "QListWidget::item:selected{background:transparent;}")
                                  .arg(Theme::Css(Theme::CardLine)));
    column->addWidget(FPathsGrid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    FUndoBtn = BottomButton(page, QStringLiteral("UndoBtn"), QStringLiteral("undo.svg"));
    FEditBtn = BottomButton(page, QStringLiteral("EditBtn"), QStringLiteral("device-rename.svg"));
    FDeleteButton = BottomButton(page, QStringLiteral("DeleteButton"), QStringLiteral("device-delete.svg"));
    FRecoverBtn = BottomButton(page, QStringLiteral("RecoverBtn"), QStringLiteral("device-recover.svg"));
    FEditBtn->setToolTip(QStringLiteral("Rename"));
    FDeleteButton->setToolTip(QStringLiteral("Delete"));
    FRecoverBtn->setToolTip(QStringLiteral("Undo the last delete"));
    bottom->addWidget(FUndoBtn);
    bottom->addStretch(1);
    bottom->addWidget(FEditBtn);
    bottom->addWidget(FDeleteButton);
    bottom->addWidget(FRecoverBtn);
    column->addLayout(bottom);

    // The name editor lies over the row being renamed, outside the list so
    // that it stays usable while the list is dimmed.
    FNameEdit = new QLineEdit(page);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FNameEdit->setFont(Theme::DesignFont(16));
    FNameEdit->setStyleSheet(QStringLiteral("QLineEdit{background:white;color:%1;border:1.5px solid %2;"
                                            "border-radius:6px;padding:2px 6px;}")
                                 .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::Accent)));
    // Hidden until EditBtnClick places it over a row; its visibility is what the other methods
    // test to know whether a rename is open.
    FNameEdit->hide();

    FResetFocusTimer = UiClock().CreateTimer();
    FResetFocusTimer->SetHandler([this] { ResetFocusTimerTimer(); });

    // Mouse events of a list view arrive at its viewport, not at the list widget, so the filter
    // watches the viewport; the page is watched for background releases.
    auto* filter = new TRegFormFilter(this, FPathsGrid->viewport(), page);
    FPathsGrid->viewport()->installEventFilter(filter);
    page->installEventFilter(filter);
    // A click repaints the viewport so the delegate redraws the new current row at once.
    connect(FPathsGrid, &QListWidget::itemClicked, FPathsGrid, [this] { FPathsGrid->viewport()->update(); });
    connect(FSyncText, &QAbstractButton::clicked, this, [this] { SyncTextClick(); });
    connect(FEditBtn, &QAbstractButton::clicked, this, [this] { EditBtnClick(); });
    connect(FDeleteButton, &QAbstractButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(FRecoverBtn, &QAbstractButton::clicked, this, [this] { RecoverBtnClick(); });
    connect(FUndoBtn, &QAbstractButton::clicked, this, [this] { BackClick(); });
    connect(TopBar()->NavLeft(), &TClickArea::Clicked, this, [this] { BackClick(); });
    // The title image closes the window with mrOk, while both back buttons go through BackClick
    // and may only end a rename.
    connect(TopBar()->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrOk); });
    // Enter saves the name at once, without waiting for the timer.
    connect(FNameEdit, &QLineEdit::returnPressed, this, [this] { SaveEditorValue(); });

    // The window is not visible yet, so this only sets the mode; the rows are first built when the
    // window is shown.
    SetIsSync(false);
    FinishCreate();
}

TRegForm::~TRegForm() = default;

// In sync mode the first row is 0, in registry mode 1. The list is rebuilt only when the window is
// visible, and otherwise FormShow builds it.
void TRegForm::SetIsSync(bool value)
{
    FIsSync = value;
    FFirstRow = value ? 0 : 1;
    FRegistry.SetIsSync(value);
    FDelegate->IsSync = value;
    if (isVisible())
        PrepareGrid();
}

QString TRegForm::SyncFolder() const { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Sync)); }

// Returns -1 when no row is current.
int TRegForm::SelectedRow() const { return FPathsGrid->currentRow(); }

bool TRegForm::IsRenameTimerActive() const { return FResetFocusTimer->IsActive(); }

// The old current row is clamped to the new count: if row 7 was current and 5 rows come back, row
// 4 becomes current. If nothing was selected or nothing came back, no row is selected.
void TRegForm::PrepareGrid()
{
    // The row that was selected stays selected (the buttons below act on it).
    const int selected = FPathsGrid->currentRow();
    // Updates stay off while the list is cleared and refilled, so it is painted once, after the
    // refill.
    FPathsGrid->setUpdatesEnabled(false);
    FPathsGrid->clear();
    try {
        FPathsGrid->addItems(FRegistry.PrepareRows());
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TRegForm.PrepareGrid error: ") + e.Message());
        ShowErrorMessage(QStringLiteral("The devices cannot be read: ") + e.Message());
    }
    if (selected >= 0 && FPathsGrid->count() > 0)
        FPathsGrid->setCurrentRow(std::min(selected, FPathsGrid->count() - 1));
    FPathsGrid->setUpdatesEnabled(true);
    FPathsGrid->viewport()->update();
    // Appended to every one of the three notes.
    const QString sync = QStringLiteral(" SYNC merges the changes waiting from your devices.");
    if (!FIsSync)
        FNoteLabel->setText(QStringLiteral("Export this computer's ID to your other devices, and import theirs here.")
                            + sync);
    else if (FPathsGrid->count() == 0)
        FNoteLabel->setText(QStringLiteral("No devices are registered yet: import their IDs in the device registry "
                                           "first.")
                            + sync);
    else
        FNoteLabel->setText(QStringLiteral("Receive a database backup from one of your devices and merge it into "
                                           "this vault.")
                            + sync);
}

// Each showing rebuilds the rows, selects the first one and scrolls to the top, dropping any
// earlier selection.
void TRegForm::FormShow()
{
    TBaseForm::FormShow();
    if (FIsFirstShow) { // set at creation and never cleared: every showing rebuilds
        PrepareGrid();
        if (FPathsGrid->count() > 0)
            FPathsGrid->setCurrentRow(0);
        FPathsGrid->scrollToTop();
    }
}

// Escape goes through BackClick, so an open rename is ended or kept instead of the window closing.
void TRegForm::reject() { BackClick(); }

// ---- the list -----------------------------------------------------------------------------

void TRegForm::PathsGridMouseDown(const QPointF& pos)
{
    // Remembers the press for the tap test on release; selecting here is safe because auto-scroll
    // is off, so the pressed row does not move away from the pointer.
    FDummyPoint = pos;
    const QModelIndex index = FPathsGrid->indexAt(pos.toPoint());
    if (index.isValid())
        FPathsGrid->setCurrentRow(index.row());
}

// The tap test compares against the press point, which is then overwritten whether or not it was a
// tap.
void TRegForm::PathsGridMouseUp(const QPointF& pos)
{
    const bool tap = std::abs(pos.x() - FDummyPoint.x()) <= kTapDistance
                     && std::abs(pos.y() - FDummyPoint.y()) <= kTapDistance;
    FDummyPoint = pos;
    if (!tap)
        return;
    const QModelIndex index = FPathsGrid->indexAt(pos.toPoint());
    if (!index.isValid())
        return;
    const int row = index.row();
    // While the editor is open its target row stays fixed, so a tap elsewhere does not redirect
    // the save.
    if (!FNameEdit->isVisible())
        FEditorRow = row;
    // Only the rightmost seventh acts as the row's button: with a 350-pixel viewport, 350 - 50 =
    // 300, so only releases at x greater than 300 fire it.
    const qreal width = FPathsGrid->viewport()->width();
    if (pos.x() <= width - width / 7)
        return;
    // The row's button.
    if (FIsSync)
        SyncWithDevice();
    else if (row == 0)
        ExportOwnIdentity();
    else
        ImportIdentity(row);
}

// ---- rename ---------------------------------------------------------------------------------

void TRegForm::SetGridEnabled(bool value)
{
    // The list ignores input and the delegate paints at half opacity; the editor lies outside the
    // list, so it stays usable.
    FPathsGrid->setEnabled(value);
    FDelegate->Opacity = value ? 1.0 : 0.5;
    FPathsGrid->viewport()->update();
}

// Returns -1 while a rename is open or nothing is selected; otherwise the registry decides from
// the row and its cell text.
int TRegForm::ChangeableSelectedRow() const
{
    const int row = SelectedRow();
    if (row < 0 || FNameEdit->isVisible())
        return -1;
    return FRegistry.CanChange(row, FPathsGrid->item(row)->text()) ? row : -1;
}

// Opens the editor only for a row that ChangeableSelectedRow allows, which excludes a second
// editor.
void TRegForm::EditBtnClick()
{
    const int row = ChangeableSelectedRow();
    if (row < 0)
        return;
    const QString cell = FPathsGrid->item(row)->text();
    FEditorRow = row;
    const QRect rowRect = FPathsGrid->visualItemRect(FPathsGrid->item(row));
    QWidget* page = FNameEdit->parentWidget();
    // The row's rectangle is in viewport coordinates, but the editor is a child of the page, so
    // its corner is mapped into page coordinates before the 3-pixel inset.
    const QPoint topLeft = FPathsGrid->viewport()->mapTo(page, rowRect.topLeft());
    FNameEdit->setGeometry(topLeft.x() + 3, topLeft.y() + 3,
                           FPathsGrid->viewport()->width() - TDeviceRowDelegate::RowHeight - 10,
                           TDeviceRowDelegate::RowHeight - 16);
    SetGridEnabled(false);
    FDelegate->EditingRow = row;
    // The comparison text is taken before the cell name is written, so the first tick usually
    // finds a change and only records it; an untouched name is saved on a later tick.
    FFocusedControlText = FNameEdit->text();
    FResetFocusTimer->Start(ResetFocusIntervalMs);
    FNameEdit->setText(TDeviceRegistry::CellName(cell));
    FNameEdit->show();
    FNameEdit->raise();
    FNameEdit->setFocus();
    FNameEdit->selectAll();
}

// The timer stops itself when the editor was closed another way. It restarts while the text still
// changes and saves only when a whole interval passed without a change.
void TRegForm::ResetFocusTimerTimer()
{
    if (!FNameEdit->isVisible()) {
        FResetFocusTimer->Stop();
        return;
    }
    if (FNameEdit->text() != FFocusedControlText) {
        FFocusedControlText = FNameEdit->text(); // still typing
        FResetFocusTimer->Start(ResetFocusIntervalMs);
        return;
    }
    SaveEditorValue();
}

// The editor is closed and the list re-enabled before saving, so a failed save still ends the
// rename.
void TRegForm::SaveEditorValue()
{
    FResetFocusTimer->Stop();
    SetGridEnabled(true);
    FNameEdit->hide();
    FDelegate->EditingRow = -1;
    // If the list was rebuilt shorter while the editor was open, an out-of-range target row skips
    // the save.
    if (FEditorRow < 0 || FEditorRow >= FPathsGrid->count())
        return;
    QListWidgetItem* item = FPathsGrid->item(FEditorRow);
    try {
        // The registry gets the old cell text and the trimmed new name and returns the cell text
        // to show.
        item->setText(FRegistry.SaveName(item->text(), FNameEdit->text().trimmed()));
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TRegForm.SaveEditorValue error: ") + e.Message());
        ShowErrorMessage(QStringLiteral("The name cannot be saved: ") + e.Message());
        // Rebuilding from the database replaces any text that was not saved.
        PrepareGrid();
    }
    FPathsGrid->viewport()->update();
}

// A background release ends an open rename by saving it; with no editor open it does nothing.
void TRegForm::MainLayoutClick()
{
    if (FNameEdit->isVisible())
        SaveEditorValue();
}

// With the editor open this runs one timer check: a name that changed since the last tick stays
// open, and an unchanged one is saved. The window stays open either way.
void TRegForm::BackClick()
{
    if (FNameEdit->isVisible()) {
        ResetFocusTimerTimer();
        return;
    }
    done(mrCancel);
}

// ---- delete and undo -----------------------------------------------------------------------

void TRegForm::DeleteButtonClick()
{
    // The registry keeps the pending delete between AskDelete and ConfirmDelete or CancelDelete,
    // which is why both take no row.
    const int row = ChangeableSelectedRow();
    if (row < 0)
        return;
    const QString question = FRegistry.AskDelete(FPathsGrid->item(row)->text());
    ShowDialogYesNo(
        {}, nullptr, question,
        [this] {
            try {
                FRegistry.ConfirmDelete();
            } catch (const TSqlError& e) {
                ShowErrorMessage(QStringLiteral("The device cannot be deleted: ") + e.Message());
            }
            // Rebuilt even after a failed delete, so the list shows what the database holds.
            PrepareGrid();
        },
        [this] {
            FRegistry.CancelDelete();
            FPathsGrid->scrollToTop();
        });
}

void TRegForm::RecoverBtnClick()
{
    // Recover reports whether anything came back, and the list is rebuilt only then.
    try {
        if (FRegistry.Recover())
            PrepareGrid();
    } catch (const TSqlError& e) {
        ShowErrorMessage(QStringLiteral("The device cannot be restored: ") + e.Message());
    }
}

// ---- identity files -------------------------------------------------------------------------

void TRegForm::ExportOwnIdentity()
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // A device with no MAC address has no identity to export, so no file is written.
    if (FRegistry.Own().Mac.isEmpty()) {
        ShowErrorMessage(QStringLiteral("This computer has no network address to be known by, so it has no ID "
                                        "to send."));
        return;
    }
    // Written into a folder of its own, removed once it was sent.
    const std::unique_ptr<TOwnIdentityFile> file = FRegistry.WriteOwnIdentityFile();
    if (!file) {
        ShowErrorMessage(QStringLiteral("This computer's ID file cannot be written."));
        return;
    }
    // The file object is destroyed when this method returns, after the transfer has been started
    // with its path.
    SendFile(FPathsGrid, file->Path());
}

// Passes straight through to the registry, which decides whether the file is a valid identity
// file.
bool TRegForm::DoImportDevIDFile(const QString& fileName) { return FRegistry.DoImportDevIDFile(fileName); }

int TRegForm::ReceiveFile(const QString& extension, int actionType, QString& received,
                          const std::function<void(TExplorerForm*)>& onPicked)
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // The sync folder is created before the transfer so the received file has somewhere to land.
    const QString folder = SyncFolder();
    CreateDir(folder);
    const TReceivedFile got = FileTransfer().ReceiveFile(extension, folder);
    // The path is filled in before the result is checked, so callers get it for any result.
    received = got.FilePath;
    // Any result other than mrContinue goes back to the caller unchanged, mrYes among them, with
    // the received path.
    if (got.ModalResult != mrContinue)
        return got.ModalResult;
    // The user prefers a file of this computer.
    auto* picker = new TExplorerForm;
    picker->SetActionType(TActionType(actionType));
    picker->SetCustomPath(folder);
    picker->OnFileSelected = onPicked;
    // The picker's handler runs for each chosen file and can close the picker itself; only an mrOk
    // close becomes mrContinue, and anything else becomes mrCancel.
    const int picked = picker->exec();
    FreeForm(picker);
    return picked == mrOk ? mrContinue : mrCancel;
}

void TRegForm::ImportIdentity(int row)
{
    // The registry is told which row's MAC the import concerns before any file arrives, both for
    // the received file and for one picked locally.
    FRegistry.MacForReplace = TDeviceRegistry::CellMac(FPathsGrid->item(row)->text());
    QString received;
    const int result = ReceiveFile(QStringLiteral("qdi"), atDevID, received, [this](TExplorerForm* picker) {
        // A valid file closes the picker; an invalid one leaves it open so another file can be
        // picked.
        if (DoImportDevIDFile(picker->SelectedFile()))
            picker->SetNeedClose(true);
        else
            ShowErrorMessage(QStringLiteral("Is not valid ID Quillmere Device ID file"));
    });
    // mrYes carries a received file, which is imported here; mrContinue means the picker closed
    // after its own import, so only a rebuild is left.
    if (result == mrYes) {
        if (DoImportDevIDFile(received))
            PrepareGrid();
        else
            ShowErrorMessage(QStringLiteral("Is not valid Quillmere Path file"));
    } else if (result == mrContinue) {
        PrepareGrid();
    }
}

// ---- sync -------------------------------------------------------------------------------------

void TRegForm::SyncTextClick() { ImportSyncFiles(); }

bool TRegForm::AskSyncDatabase()
{
    // Asked over the window that is up (hiding a window shown modally would
    // end it).
    return ShowDialogYesNo({}, nullptr, QStringLiteral("Sync Database?"), {}) == mrYes;
}

void TRegForm::RunDatabaseSync(const QString& path) { SyncDatabase(path); }

void TRegForm::SyncWithDevice()
{
    QString received;
    QString chosen;
    // The lambda captures chosen by reference; this is valid because it only runs inside
    // ReceiveFile while the picker is open.
    const int result = ReceiveFile(QStringLiteral("s3db"), atSync, received, [this, &chosen](TExplorerForm* picker) {
        if (AskSyncDatabase())
            chosen = picker->SelectedFile();
        // The picker closes after any pick, but chosen is set only when the user agrees to sync.
        picker->SetNeedClose(true);
    });
    // A file received by transfer is merged only after the same question; the window stays open
    // afterwards.
    if (result == mrYes) {
        if (AskSyncDatabase())
            RunDatabaseSync(received);
    } else if (!chosen.isEmpty()) {
        RunDatabaseSync(chosen);
        done(mrOk); // the registry closes once the picker has closed
    }
}

// ---- opening -----------------------------------------------------------------------------------

TDeviceIdentity OwnDeviceIdentity()
{
    // DeviceInfoByPlatform fills PlatformDevice::DeviceInfo, from which the name and MAC address
    // are copied.
    DeviceInfoByPlatform();
    return TDeviceIdentity{PlatformDevice::DeviceInfo.diDevice, PlatformDevice::DeviceInfo.diMacAddress};
}

namespace {

// When the identity cannot be read, the error is logged and shown and no window is created.
void OpenRegistry(QWidget* sender, bool isSync)
{
    TDeviceIdentity own;
    try {
        own = OwnDeviceIdentity();
    } catch (const TDeviceInfoError& e) {
        LogFileAdd(QStringLiteral("TRegForm.FormCreate error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return;
    }
    // The registry takes the sender's place on top of it; the sender stays
    // shown beneath (hiding a window that is itself shown modally would end it).
    auto* form = new TRegForm(own, TMainDM::RequireUserDB(), nullptr);
    // The window is not visible yet at this point, so only the mode changes and FormShow builds
    // the rows.
    form->SetIsSync(isSync);
    form->exec();
    FreeForm(form);
    if (sender)
        sender->activateWindow();
}

} // namespace

// Both entry points differ only in the mode the window opens in.
void RegisterDevice(QWidget* sender) { OpenRegistry(sender, false); }
void SyncDevice(QWidget* sender) { OpenRegistry(sender, true); }

} // namespace qm
