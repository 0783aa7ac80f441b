#pragma once
#include "core/ui/BaseForm.h"
#include "exchange/destinations/DestinationImport.h"
#include "exchange/exports/DestinationExport.h"

#include <QComboBox>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace qm {

class TClickArea;
class TExplorerForm;
class TQMRectangle;

// The group list of the export: a combo box that is shown only while its
// list is open (closing the list hides it again).
class TGroupComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;

signals:
    void PopupClosed();
};

// The import/export window: destination import and export (archive, CSV,
// XML, HTML, TXT) with the export settings (format, group, URL method,
// critical data), manual backup and restore of the vault, and the device
// registry and sync. The logic lives in TDestinationImport and
// TDestinationExport; this window holds the settings and runs the
// commands. A new window starts with the archive format, all groups, URL
// method 0 (desktop) and critical data off.
//
// Modal results: 1 after a database sync, 2 from the back arrow, 3 from the
// top banner (the faces window then closes as well).
class TImpExpForm : public TBaseForm {
    Q_OBJECT
public:
    static inline const QColor Green{0x22, 0xB2, 0x8C}; // #FF22B28C
    static inline const QColor White{0xFF, 0xFF, 0xFF};

    explicit TImpExpForm(QWidget* parent = nullptr);
    ~TImpExpForm() override;

    // --- settings ---------------------------------------------------------------
    void SetImpExpMode(TImpExpMode value);
    void SetICD(bool value);
    void SetURLEMetod(int value);
    void PrepareGroupCB();
    TImpExpMode ImpExpMode() const { return FImpExpMode; }
    int ImpExpGroup() const { return FImpExpGroup; }
    int URLEMetod() const { return FURLEMetod; }
    bool ICD() const { return FICD; }
    // What the exports read: whether the tick CriticalDataCB is shown.
    bool IncludeCriticalData() const;
    TExportSettings ExportSettings() const;

    // --- destinations -----------------------------------------------------------
    void ImportPathsBtnClick();
    void OnImportPathFile(TExplorerForm* picker);
    bool ImportPathFile(const QString& fileName, bool doSilent = false);
    bool ImportSinglePathFile(const QString& fileName);
    void ExportAllPathBtnClick();
    void GroupCBChange(int index);
    void GroupCBClosePopup();
    void SylentImportPaths() { ImportPathsBtnClick(); }
    void SylentExportPaths() { ExportAllPathBtnClick(); }
    const TDestinationImport& RecordManager() const { return *FImport; }
    // The file the last export wrote (empty when it failed).
    QString LastExportPath() const { return FLastExportPath; }

    // --- vault ------------------------------------------------------------------
    // Merges a database backup of another device (DatabaseSync.h, which shows
    // the counts or the failure); after a merge the window closes with 1 and
    // the faces window is repainted.
    void SyncDatabase(const QString& fileName);
    void Layout6Click(); // backup
    void Layout7Click(); // restore
    // The device registry, in registry mode and in sync mode.
    void RegisterDeviceRectangleClick();
    void SyncRectangleClick();

    // --- other controls ---------------------------------------------------------
    void ICDLabelClick() { SetICD(!FICD); }
    void HelpImageClick();
    void NavLeftLayoutClick();
    void TopBGImageClick();

    QLineEdit* ExpPassEdit() const { return FExpPassEdit; }
    TGroupComboBox* GroupCB() const { return FGroupCB; }
    QWidget* CriticalDataCB() const { return FCriticalDataCB; }

    // How the window shows the windows it opens; tests replace them.
    static std::function<int(TExplorerForm*)> RunPicker;

protected:
    void FormShow() override;
    void FormClose() override;
    void reject() override; // Escape: as the back arrow

private:
    void BuildPage(QWidget* page);
    void ClearFocus();
    // Runs the writer of the chosen format for FImpExpGroup; with critical
    // data the user's face challenge comes first.
    void RunExport();
    void WriteExport();
    void DestinationsChanged();
    void ComeBack();

    TImpExpMode FImpExpMode = iemQMB;
    int FImpExpGroup = -1;
    bool FICD = false;
    int FURLEMetod = 0;
    QString FLastExportPath;
    std::unique_ptr<IDestinationImportUi> FImportUi;
    std::unique_ptr<TDestinationImport> FImport;

    QList<TQMRectangle*> FFormatButtons;
    QWidget* FICDRectangle = nullptr;
    QWidget* FICDCB = nullptr;
    QWidget* FCriticalDataCB = nullptr;
    QList<QWidget*> FURLRectangles;
    QList<QWidget*> FURLTicks;
    QLineEdit* FExpPassEdit = nullptr;
    TGroupComboBox* FGroupCB = nullptr;
    TQMRectangle* FPathExportRectangle = nullptr;
    TQMRectangle* FBackupExportRectangle = nullptr;
    TClickArea* FHelpImage = nullptr;
    QLabel* FSettingsBtn = nullptr;
};

// The window while an opener has it open (the menu's destination sharing,
// the faces window, the share-places dialog); nullptr otherwise.
extern QPointer<TImpExpForm> ImpExpForm;

} // namespace qm
