#pragma once
#include "pictures/impexp/ImpExpModel.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace qm {

class TBaseMainForm;
class TExplorerForm;
class TImpExpGridView;
class TListSelector;
class TPageButton;

// The faces window's import/export page (ImpExpTab): the selectors, the
// four-column grid of the list shown, the count label and progress bar,
// the export and compare buttons while browsing, "Choose All", "Reject
// All" and "Selected" while faces wait for import, and the bottom buttons.
class TImpExpPage : public QWidget {
    Q_OBJECT
public:
    TImpExpPage(QWidget* parent, TBaseMainForm& form);
    ~TImpExpPage() override;

    TImpExpModel& Model() { return FModel; }
    TImpExpGridView* Grid() const { return FGrid; }
    QLabel* InmExptSelCountLabel() const { return FCountLabel; }
    QProgressBar* ExpProgressBar() const { return FProgressBar; }
    QWidget* Button(const QString& name) const;

    // Opens the duplicate finder over the faces window; the page is
    // reloaded after a face was deleted there (tests replace it).
    static std::function<void(TImpExpPage& page)> OpenCompare;

    void SetCurrentImpExpMode(TCurrentAddTabMode mode);
    void LoadImpExpGrid();
    void UpdateImpExpSelCount();

    // Reads a pack into the import list (kind from the Add page's list)
    // and shows it. False when no face could be read.
    bool ImportZIPFile(const QString& fileName);
    // What to say when ImportZIPFile read no face: the pack is no pack of
    // ours, it (or its pictures) goes beyond a limit of the reader, named
    // with its figure, or every face of it is in the vault already.
    QString PackNotReadText() const;
    // The face editor's SHARED source: a pack received by key through the
    // file-transfer dialog, or one of this computer picked in QMPics, read
    // into the import list as Familiar faces.
    void ReceiveSharedPack();
    // The picker's choice of a pack: read, or said not to be one.
    void OnImportZipFile(TExplorerForm* picker);
    // The pack of the page's picks.
    void ExportViaEmail();
    // The pack of the Add page's picks of a list; the page switches to it.
    void ExportViaEmail2(TCurrentAddTabMode mode, const std::vector<TImageObject*>& picked);

    // Handlers.
    void ImportSelBtnClick();
    void AlShareSelAllBtnClick();
    void AlShareRejAllBtnClick();
    void ExportSelBtnClick() { ExportViaEmail(); }
    void CompareBtnClick();
    void ImpExpUndoBtnClick();
    void ImpExpSaveBtnClick();
    void PersonalLRectanleClick();
    void CommunitylLRectanleClick();
    // A press and release on the grid, in the grid's coordinates; shift as
    // held at that pointer event.
    void ImpExpGridMouseDown(const QPointF& gridPos, bool shift);
    void ImpExpGridMouseUp(const QPointF& gridPos);

private:
    void UpdateButtons();
    void ShowProgress(const QString& text, int percent);
    void AfterCommand();
    TPackExportHooks ExportHooks();

    TBaseMainForm& FForm;
    TImpExpModel FModel;
    TImpExpGridView* FGrid = nullptr;
    TListSelector* FPersonalSelector = nullptr;
    TListSelector* FCommunitySelector = nullptr;
    QLabel* FCountLabel = nullptr;
    QLabel* FImportNote = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QList<TPageButton*> FButtons;
};

} // namespace qm
