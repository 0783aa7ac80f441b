/*
 * Builds and runs the import/export window. Its destinations card holds the import and export
 * buttons and the format, critical-data and URL-method choices; its vault card holds backup,
 * restore, device registration and sync. The choices live in fields and in widget state, and
 * ExportSettings gathers them when an export runs. An export passes through RunExport, which first
 * asks for the face challenge when critical data is included, and then through WriteExport, which
 * writes with TDestinationExport and either reports the path or hands the .qmb archive to
 * SendFile. An import goes to TDestinationImport, and a success marks the records window for
 * refresh.
 */
#include "exchange/impexp/ImpExpForm.h"

#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/files/FileRoutines.h"
#include "core/model/Model.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/backup/ManualBackup.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/devices/RegForm.h"
#include "exchange/impexp/ImportWindows.h"
#include "exchange/sync/DatabaseSync.h"
#include "pictures/faces/BaseMainForm.h"
#include "records/main/RecordsForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {

// The open window, if any. The QPointer reads null once the window is destroyed, and the
// destructor also clears it.
QPointer<TImpExpForm> ImpExpForm;

// Runs the file picker modally and returns its result. As a static std::function it can be
// replaced, and ImportPathsBtnClick runs every picker through it.
std::function<int(TExplorerForm*)> TImpExpForm::RunPicker = [](TExplorerForm* picker) { return picker->exec(); };

namespace {

// The code that opens the group list of the export instead of exporting.
const char* const kGroupCodeKey = "Exports/GroupAccessCode";
// Reads the code from the app settings and falls back to a built-in default when the key is unset.
QString GroupAccessCode() { return AppSettings::Value(QLatin1String(kGroupCodeKey), QStringLiteral("Wb3ruK")).toString(); }

// The background is transparent, so the label shows the card painted beneath it.
QString LabelCss(const QColor& c) { return QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(c)); }

// A white option card whose frame is green while it is chosen, with a tick
// that shows then; the caption names what it chooses.
class TOptionFrame : public QAbstractButton {
public:
    // Stacked: the tick above the caption, for narrow options.
    TOptionFrame(QWidget* parent, const QString& frameName, const QString& tickName, const QString& labelName,
                 const QString& caption, bool stacked = false)
        : QAbstractButton(parent)
    {
        setObjectName(frameName);
        setCursor(Qt::PointingHandCursor);
        // A stacked frame is taller (58 instead of 40), so the tick fits above the caption.
        setFixedHeight(stacked ? 58 : 40);
        QBoxLayout* row = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(this));
        row->setContentsMargins(stacked ? 4 : 10, stacked ? 6 : 0, stacked ? 4 : 10, stacked ? 6 : 0);
        row->setSpacing(stacked ? 3 : 8);
        // The box always shows the empty tick. FTick is a child of the same size laid over it and
        // shows the filled tick only while the option is on.
        auto* box = new QLabel(this);
        box->setFixedSize(22, 22);
        box->setPixmap(UiPicture(QStringLiteral("tick-off.svg"), QSize(22, 22), 4.0));
        // The box, the tick and the caption let mouse events pass through, so a click anywhere on
        // the card reaches the button.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        FTick = new QLabel(box);
        FTick->setObjectName(tickName);
        FTick->setFixedSize(22, 22);
        FTick->setPixmap(UiPicture(QStringLiteral("tick-on.svg"), QSize(22, 22), 4.0));
        FTick->setAttribute(Qt::WA_TransparentForMouseEvents);
        FLabel = new QLabel(caption, this);
        FLabel->setObjectName(labelName);
        FLabel->setFont(Theme::DesignFont(stacked ? 12 : 13, true));
        FLabel->setStyleSheet(LabelCss(Theme::Ink));
        FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (stacked) {
            FLabel->setAlignment(Qt::AlignCenter);
            row->addWidget(box, 0, Qt::AlignHCenter);
            row->addWidget(FLabel);
        } else {
            row->addWidget(box);
            row->addWidget(FLabel, 1);
        }
    }
    // Hides or shows the tick and repaints, because paintEvent picks the frame colour from FOn.
    void SetOn(bool on)
    {
        FOn = on;
        FTick->setVisible(on);
        update();
    }
    bool IsOn() const { return FOn; }
    QLabel* Tick() const { return FTick; }
    QSize sizeHint() const override { return {100, 40}; }

protected:
    // Draws the frame with a 2 px pen inset by 1 px on each side, so the stroke stays inside the
    // widget. The frame is green while the option is on and white while it is off.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(FOn ? TImpExpForm::Green : TImpExpForm::White, 2));
        p.setBrush(Theme::Card);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }

private:
    QLabel* FTick;
    QLabel* FLabel;
    bool FOn = false;
};

QLabel* Heading(QWidget* parent, const QString& name, const QString& text)
{
    QLabel* l = NewDesignLabel(parent, text, 18, true, Theme::Ink);
    l->setObjectName(name);
    return l;
}

// Every action button starts green with white text; SetImpExpMode swaps these colours to mark the
// chosen format.
TQMRectangle* Button(QWidget* parent, const QString& name, const QString& text, int height = 46)
{
    auto* b = new TQMRectangle(parent, text);
    b->setObjectName(name);
    b->setFixedHeight(height);
    b->SetFill(TImpExpForm::Green);
    b->SetTextColor(TImpExpForm::White);
    b->setFont(Theme::DesignFont(15, true));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A card of the page; its controls go into the column it gives.
QVBoxLayout* Card(QWidget* parent, const QString& name, QWidget*& card)
{
    // The style sheet is scoped to the card's object name, so the rounded, translucent frame does
    // not spread to the child widgets.
    card = new QWidget(parent);
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1{background:rgba(255,255,255,150);border:1px solid %2;border-radius:14px;}")
                            .arg(name, Theme::Css(Theme::CardLine)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    return column;
}

} // namespace

// PopupClosed is emitted whenever the list closes, whether or not an entry was chosen, so the form
// can hide the combo box again.
void TGroupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit PopupClosed();
}

// ---- creation ------------------------------------------------------------------

TImpExpForm::TImpExpForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("ImpExpForm"))
{
    // BuildPage must run before the calls below, because they touch the widgets it creates.
    QWidget* page = BuildDesign(true);
    BuildPage(page);

    // FormCreate
    SetICD(false);
    // The URL method follows the device: 1 (mobile) on a phone, 2 (both) on a tablet, 0 (desktop)
    // otherwise.
    SetURLEMetod(IsMobile() ? 1 : (IsTablet() ? 2 : 0));
    FImpExpGroup = -1;
    LogFileAdd(QStringLiteral("TImpExpForm.FormCreate"));
    FImportUi = std::make_unique<TImportWindows>(this);
    // The importer is given the import windows, so FImportUi is created first.
    FImport = std::make_unique<TDestinationImport>(*FImportUi, TMainDM::RequireUserDB());
    SetImpExpMode(iemQMB);
    // A failure to load the groups is logged, and the window still opens.
    try {
        Model::GroupManager().LoadFromDB();
        Model::GroupManager().LoadRecordsFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImpExpForm.FormCreate: ") + QString::fromUtf8(e.what()));
    }
    // PrepareGroupCB reads the group manager, so it runs after the loads.
    PrepareGroupCB();
    FinishCreate();
    FHelpImage->show(); // the base hides every help picture; this window offers its help
}

TImpExpForm::~TImpExpForm()
{
    LogFileAdd(QStringLiteral("TImpExpForm.FormDestroy"));
    // The global is cleared only when it points at this window, so a newer instance stays
    // registered.
    if (ImpExpForm == this)
        ImpExpForm = nullptr;
}

void TImpExpForm::BuildPage(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 12, 18, 14);
    column->setSpacing(0);

    // -- destinations
    auto* heading = new QHBoxLayout;
    // The 30 px gap on the left mirrors the 30 px help picture on the right of the heading.
    heading->addSpacing(30);
    heading->addWidget(Heading(page, QStringLiteral("DestinationsLabel"), QStringLiteral("Destinations")), 1);
    FHelpImage = new TClickArea(page);
    FHelpImage->setObjectName(QStringLiteral("HelpImage"));
    FHelpImage->setFixedSize(30, 30);
    FHelpImage->SetPicture(UiPicture(QStringLiteral("question.svg"), QSize(28, 28), 4.0));
    FHelpImage->setCursor(Qt::PointingHandCursor);
    connect(FHelpImage, &TClickArea::Clicked, this, [this] { HelpImageClick(); });
    heading->addWidget(FHelpImage);
    column->addLayout(heading);
    column->addSpacing(8);

    QWidget* paths = nullptr;
    QVBoxLayout* pathsColumn = Card(page, QStringLiteral("PathsCard"), paths);

    auto* transfer = new QHBoxLayout;
    transfer->setSpacing(10);
    TQMRectangle* importBtn = Button(paths, QStringLiteral("PathImportRectangle"), QStringLiteral("Import:"));
    connect(importBtn, &QAbstractButton::clicked, this, [this] { ImportPathsBtnClick(); });
    FPathExportRectangle = Button(paths, QStringLiteral("PathExportRectangle"), QStringLiteral("Export:"));
    connect(FPathExportRectangle, &QAbstractButton::clicked, this, [this] { ExportAllPathBtnClick(); });
    // The tick of the exports' critical data, in the export button's corner.
    auto* critical = new QLabel(FPathExportRectangle);
    critical->setObjectName(QStringLiteral("CriticalDataCB"));
    critical->setFixedSize(18, 18);
    critical->move(6, 14);
    critical->setPixmap(UiPicture(QStringLiteral("tick-on.svg"), QSize(18, 18), 4.0));
    critical->setToolTip(QStringLiteral("Critical data included"));
    FCriticalDataCB = critical;
    // The group list is also a child of the export button and stays hidden until the group code is
    // typed. ExportAllPathBtnClick then lays it over the whole button.
    FGroupCB = new TGroupComboBox(FPathExportRectangle);
    FGroupCB->setObjectName(QStringLiteral("GroupCB"));
    FGroupCB->setGeometry(0, 0, 150, 46);
    FGroupCB->setFont(Theme::DesignFont(14, true));
    FGroupCB->setStyleSheet(QStringLiteral("QComboBox{background:white;border:2px solid %1;border-radius:8px;"
                                           "padding:2px 10px;color:%2;}"
                                           "QComboBox::drop-down{border:none;width:20px;}"
                                           "QComboBox QAbstractItemView{background:white;border:1.5px solid %3;"
                                           "color:%2;selection-background-color:%1;selection-color:white;"
                                           "outline:none;padding:4px;}")
                                .arg(Theme::Css(Green), Theme::Css(Theme::Ink), Theme::Css(Theme::Outline)));
    FGroupCB->hide();
    connect(FGroupCB, &TGroupComboBox::PopupClosed, this, [this] { GroupCBClosePopup(); });
    transfer->addWidget(importBtn, 1);
    transfer->addWidget(FPathExportRectangle, 1);
    pathsColumn->addLayout(transfer);

    auto* formats = new QHBoxLayout;
    formats->setSpacing(6);
    const std::pair<const char*, const char*> formatButtons[] = {
        {"QMBRectangle", "QMB"}, {"CSVRectangle", "CSV"}, {"XMLRectangle", "XML"},
        {"HTMLRectangle", "HTML"}, {"TXTRectangle", "TXT"}};
    // The buttons are created in TImpExpMode order, so index i is also the mode: 0 QMB, 1 CSV, 2
    // XML, 3 HTML, 4 TXT.
    for (int i = 0; i < 5; ++i) {
        TQMRectangle* b = Button(paths, QString::fromLatin1(formatButtons[i].first),
                                 QString::fromLatin1(formatButtons[i].second), 34);
        b->setFont(Theme::DesignFont(13, true));
        // i is captured by value, so each button keeps its own mode.
        connect(b, &QAbstractButton::clicked, this, [this, i] { SetImpExpMode(TImpExpMode(i)); });
        FFormatButtons << b;
        formats->addWidget(b, 1);
    }
    pathsColumn->addLayout(formats);

    auto* icdRow = new QHBoxLayout;
    icdRow->setSpacing(8);
    auto* icd = new TOptionFrame(paths, QStringLiteral("ICDRectangle"), QStringLiteral("ICDCB"),
                                 QStringLiteral("ICDLabel"), QStringLiteral("Include Critical Data:"));
    // It is kept as a plain widget pointer; SetICD casts it back to TOptionFrame.
    FICDRectangle = icd;
    FICDCB = icd->Tick();
    connect(icd, &QAbstractButton::clicked, this, [this] { ICDLabelClick(); });
    icdRow->addWidget(icd, 1);
    // The field of the group code (no caption: whoever knows the code knows it).
    FExpPassEdit = new QLineEdit(paths);
    FExpPassEdit->setObjectName(QStringLiteral("ExpPassEdit"));
    FExpPassEdit->setFixedSize(84, 40);
    FExpPassEdit->setFont(Theme::DesignFont(10));
    // The password echo keeps the typed code off the screen.
    FExpPassEdit->setEchoMode(QLineEdit::Password);
    FExpPassEdit->setAlignment(Qt::AlignCenter);
    FExpPassEdit->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:2px solid white;border-radius:8px;"
                                               "color:%1;}QLineEdit:focus{border-color:%2;}")
                                    .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine)));
    icdRow->addWidget(FExpPassEdit);
    pathsColumn->addLayout(icdRow);

    auto* urls = new QHBoxLayout;
    urls->setSpacing(6);
    const std::array<std::array<const char*, 4>, 3> urlOptions{{
        {"DescRectangle", "DescCB", "DescLabel", "Desktop URL"},
        {"MobiRectangle", "MobiCB", "MobiLabel", "Mobile URL"},
        {"BothRectangle", "BothCB", "BothLabel", "Both"},
    }};
    // As with the formats, index i is the URL method: 0 desktop, 1 mobile, 2 both, as
    // TExportSettings reads it.
    for (int i = 0; i < 3; ++i) {
        const auto& o = urlOptions[size_t(i)];
        auto* f = new TOptionFrame(paths, QString::fromLatin1(o[0]), QString::fromLatin1(o[1]), QString::fromLatin1(o[2]),
                                   QString::fromLatin1(o[3]), true);
        connect(f, &QAbstractButton::clicked, this, [this, i] { SetURLEMetod(i); });
        FURLRectangles << f;
        FURLTicks << f->Tick();
        urls->addWidget(f, 1);
    }
    pathsColumn->addLayout(urls);

    column->addWidget(paths);
    column->addSpacing(14);

    // -- the vault
    column->addWidget(Heading(page, QStringLiteral("BackupLabel"), QStringLiteral("Backup  Restore")));
    column->addSpacing(8);
    QWidget* vault = nullptr;
    QVBoxLayout* vaultColumn = Card(page, QStringLiteral("VaultCard"), vault);
    auto* backup = new QHBoxLayout;
    backup->setSpacing(10);
    FBackupExportRectangle = Button(vault, QStringLiteral("BackupExportRectangle"), QStringLiteral("Backup:"));
    connect(FBackupExportRectangle, &QAbstractButton::clicked, this, [this] { Layout6Click(); });
    TQMRectangle* restore = Button(vault, QStringLiteral("BackupImportRectangle"), QStringLiteral("Restore:"));
    connect(restore, &QAbstractButton::clicked, this, [this] { Layout7Click(); });
    backup->addWidget(FBackupExportRectangle, 1);
    backup->addWidget(restore, 1);
    vaultColumn->addLayout(backup);
    auto* devices = new QHBoxLayout;
    devices->setSpacing(10);
    TQMRectangle* reg = Button(vault, QStringLiteral("RegisterDeviceRectangle"), QStringLiteral("Register Device"));
    connect(reg, &QAbstractButton::clicked, this, [this] { RegisterDeviceRectangleClick(); });
    TQMRectangle* sync = Button(vault, QStringLiteral("SyncRectangle"), QStringLiteral("Sync"));
    connect(sync, &QAbstractButton::clicked, this, [this] { SyncRectangleClick(); });
    devices->addWidget(reg, 1);
    devices->addWidget(sync, 1);
    vaultColumn->addLayout(devices);
    column->addWidget(vault);
    column->addStretch(1);

    // The settings picture lies exactly over the help picture (this window
    // has no settings of its own to open: it stays hidden).
    FSettingsBtn = new QLabel(page);
    FSettingsBtn->setObjectName(QStringLiteral("SettingsBtn"));
    FSettingsBtn->setPixmap(UiPicture(QStringLiteral("settings.svg"), QSize(28, 28), 4.0));
    FSettingsBtn->hide();

    // The right navigation button is hidden. The left one closes the window with mrCancel, and the
    // title picture closes it with mrAbort.
    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(false);
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });
}

// ---- settings ------------------------------------------------------------------

void TImpExpForm::SetImpExpMode(TImpExpMode value)
{
    // Only the chosen button gets the swapped colours. The field, not the colours, is what
    // ExportSettings passes on.
    FImpExpMode = value;
    for (int i = 0; i < FFormatButtons.size(); ++i) {
        const bool chosen = i == int(value);
        FFormatButtons[i]->SetFill(chosen ? White : Green);
        FFormatButtons[i]->SetTextColor(chosen ? Green : White);
    }
}

void TImpExpForm::SetICD(bool value)
{
    // FICD, the option's tick and the export button's tick are set together, but exports read only
    // the export button's tick.
    FICD = value;
    static_cast<TOptionFrame*>(FICDRectangle)->SetOn(value);
    FCriticalDataCB->setVisible(value);
}

// isHidden tells whether the tick was hidden explicitly, whether or not the window is on screen.
// isVisible would read false while the window is hidden.
bool TImpExpForm::IncludeCriticalData() const { return !FCriticalDataCB->isHidden(); }

void TImpExpForm::SetURLEMetod(int value)
{
    // A value outside 0..2 is still stored, but then no frame changes.
    FURLEMetod = value;
    if (value < 0 || value > 2)
        return;
    for (int i = 0; i < FURLRectangles.size(); ++i)
        static_cast<TOptionFrame*>(FURLRectangles[i])->SetOn(i == value);
}

TExportSettings TImpExpForm::ExportSettings() const
{
    // The order follows TExportSettings: mode, group, URL method, critical data.
    return {FImpExpMode, FImpExpGroup, FURLEMetod, IncludeCriticalData()};
}

void TImpExpForm::PrepareGroupCB()
{
    FGroupCB->hide();
    const QSignalBlocker blocker(FGroupCB); // filling raises no export
    // The previous activated connection is removed before a new one is made, so repeated calls do
    // not run the export twice for one choice.
    disconnect(FGroupCB, qOverload<int>(&QComboBox::activated), this, nullptr);
    FGroupCB->clear();
    // "All" is index 0 and group i sits at index i+1; GroupCBChange relies on this offset.
    FGroupCB->addItem(QStringLiteral("All"));
    TGroupsManager& groups = Model::GroupManager();
    for (int i = 0; i < groups.GroupCount(); ++i)
        FGroupCB->addItem(groups.GetGroups(i).name);
    connect(FGroupCB, qOverload<int>(&QComboBox::activated), this, [this](int index) { GroupCBChange(index); });
}

void TImpExpForm::GroupCBClosePopup() { FGroupCB->hide(); }

// ---- showing and closing -------------------------------------------------------

void TImpExpForm::FormShow()
{
    TBaseForm::FormShow();
    // This runs on show, once the layout has placed the help picture.
    FSettingsBtn->setGeometry(FHelpImage->geometry());
}

void TImpExpForm::FormClose()
{
    TBaseForm::FormClose();
    LogFileAdd(QStringLiteral("TImpExpForm.FormClose"));
}

void TImpExpForm::ClearFocus()
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void TImpExpForm::NavLeftLayoutClick()
{
    ClearFocus();
    done(mrCancel);
}

// Escape and any other rejection end like the back arrow, with mrCancel.
void TImpExpForm::reject() { NavLeftLayoutClick(); }

void TImpExpForm::TopBGImageClick()
{
    ClearFocus();
    done(mrAbort);
}

void TImpExpForm::HelpImageClick() { OpenHelpForm(this, htmNone); }

// ---- destinations --------------------------------------------------------------

bool TImpExpForm::ImportPathFile(const QString& fileName, bool doSilent)
{
    return FImport->ImportPathFile(fileName, doSilent);
}

bool TImpExpForm::ImportSinglePathFile(const QString& fileName) { return FImport->ImportSinglePathFile(fileName); }

void TImpExpForm::ImportPathsBtnClick()
{
    ClearFocus();
    // HideOnTimer here and ComeBack at the end bracket the whole import. ComeBack shows the window
    // again unless the program is exiting.
    HideOnTimer();
    const QString folder = AppPaths::DataSubFolder(QStringLiteral("QMPath"));
    CreateDir(folder);
    // On mrYes a file has arrived and is imported. On mrContinue the user picks one from the
    // QMPath folder instead. Any other result does nothing.
    const TReceivedFile received = FileTransfer().ReceiveFile(QStringLiteral("qmb"), folder);
    if (received.ModalResult == mrYes) {
        if (ImportPathFile(received.FilePath, false))
            DestinationsChanged();
        else if (!FImport->RefusalsTold()) // why the entries were refused was told already
            ShowPlainMessage(QStringLiteral("Is not valid Quillmere Path file"));
    } else if (received.ModalResult == mrContinue) {
        // The picker's callback does the import. An mrOk result marks the records as changed, and
        // the picker is freed either way.
        auto* picker = new TExplorerForm();
        picker->SetActionType(atZipPathsImport);
        picker->OnFileSelected = [this](TExplorerForm* p) { OnImportPathFile(p); };
        picker->SetCustomPath(folder);
        if (RunPicker(picker) == mrOk)
            DestinationsChanged();
        FreeForm(picker);
    }
    ComeBack();
}

void TImpExpForm::OnImportPathFile(TExplorerForm* picker)
{
    // On success the picker is asked to close; on failure it is not, so another file can be
    // chosen.
    if (ImportPathFile(picker->SelectedFile(), false))
        picker->SetNeedClose(true);
    else if (!FImport->RefusalsTold()) // why the entries were refused was told already
        ShowPlainMessage(QStringLiteral("Is not valid Quillmere Path file"));
}

void TImpExpForm::DestinationsChanged()
{
    // This only flags the records window, if one exists, to reload; nothing is reloaded here.
    if (RecordsForm)
        RecordsForm->SetRefreshNeed(true);
}

void TImpExpForm::ComeBack()
{
    CancelHideOnTimer();
    if (!IsProgramExiting())
        show();
}

void TImpExpForm::ExportAllPathBtnClick()
{
    ClearFocus();
    // With the group code typed, the export button opens the group chooser instead of exporting,
    // and GroupCBChange starts the export.
    if (FExpPassEdit->text() == GroupAccessCode()) {
        // No entry shows as chosen when the list opens.
        FGroupCB->setCurrentIndex(-1);
        FGroupCB->setGeometry(FPathExportRectangle->rect());
        FGroupCB->show();
        FGroupCB->showPopup();
        return;
    }
    // Without the code, an export always covers every group.
    FImpExpGroup = -1;
    RunExport();
}

void TImpExpForm::GroupCBChange(int index)
{
    // -1 means no entry was chosen.
    if (index < 0)
        return;
    // Pending events other than user input run here, so the closed list can be redrawn before the
    // export blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Example: index 0 gives -1 (all groups); index 3 gives the id of the manager's group 2.
    FImpExpGroup = index == 0 ? -1 : Model::GroupManager().GetGroups(index - 1).id;
    RunExport();
}

void TImpExpForm::RunExport()
{
    // The path is cleared first, so a failed or refused export leaves no stale path.
    FLastExportPath.clear();
    // Without critical data the placeholders are written, and no challenge is needed.
    if (!IncludeCriticalData()) {
        WriteExport();
        return;
    }
    // Sign-in values leave the vault in clear: the user's face challenge first.
    try {
        // The splash settings are loaded before the challenge and again in its callback, whatever
        // its result.
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImpExpForm.ExportAllPathBtnClick error: ") + QString::fromUtf8(e.what()));
    }
    // The challenge answers later, through the callback; the QPointer lets it return quietly if
    // the window has been destroyed meanwhile.
    QPointer<TImpExpForm> self(this);
    ChallengeRunner().Run(this, [self](bool passed) {
        if (!self)
            return;
        try {
            Model::LibraryManager().LoadUserSplashScreenSettings();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TImpExpForm.ExportAllPathBtnClick error: ") + QString::fromUtf8(e.what()));
        }
        if (passed)
            self->WriteExport();
        else
            LogFileAdd(QStringLiteral("TImpExpForm.ExportAllPathBtnClick: the challenge was not passed; nothing exported"));
    });
}

void TImpExpForm::WriteExport()
{
    // A new exporter is made for each export, over the user database and with its default clock.
    TDestinationExport exporter(TMainDM::RequireUserDB());
    const TDestinationExport::TResult result = exporter.Export(ExportSettings());
    if (!result.Ok) {
        ShowErrorMessage(result.Error);
        return;
    }
    FLastExportPath = result.Path;
    // The text formats only report where the file went. The archive is handed to SendFile, with
    // the window hidden meanwhile.
    if (FImpExpMode != iemQMB) {
        ShowPlainMessage(QStringLiteral("Successfully exported to \r\n") + result.Path);
        return;
    }
    HideOnTimer();
    SendFile(FPathExportRectangle, result.Path);
    ComeBack();
}

// ---- the vault -----------------------------------------------------------------

void TImpExpForm::SyncDatabase(const QString& fileName)
{
    // The sync shows its own messages and reloads the group names.
    if (!qm::SyncDatabase(fileName).Synced)
        return;
    try {
        // The records are reloaded only after a successful sync. A load failure is logged, and the
        // window still closes with mrOk.
        Model::GroupManager().LoadRecordsFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImpExpForm.SyncDatabase: ") + QString::fromUtf8(e.what()));
    }
    done(mrOk);
    // The main form is repainted after this window has been closed.
    if (BaseMainForm)
        BaseMainForm->update();
}

void TImpExpForm::Layout6Click() { BackupDB(FBackupExportRectangle, this); }

void TImpExpForm::Layout7Click()
{
    TRestoreWindows windows;
    // Only a restore that ends in mrCancel closes this window, also with mrCancel; any other
    // result leaves it open.
    if (TRestoreCommand(windows).Run(this) == mrCancel) {
        ClearFocus();
        done(mrCancel);
    }
}

void TImpExpForm::RegisterDeviceRectangleClick() { RegisterDevice(this); }

void TImpExpForm::SyncRectangleClick() { SyncDevice(this); }

} // namespace qm
