#pragma once
#include "core/ui/BaseForm.h"
#include "pictures/album/AlbumModel.h"

#include <QImage>
#include <functional>
#include <memory>

class QLabel;

namespace qm {

class TAlbumGridView;
class TListSelector;
class TPageButton;

// The album of lock-screen pictures: the Personal list (the user's covers,
// or one partner's pictures read-only) and the Seasonal list side by side,
// each in a one-column grid, loaded row by row after the window shows (and
// closable meanwhile). Picks, several at once, pick all, delete with one
// undo, a preview on the after-unlock screen, a pack of the picks, and the
// closing results 1 (forward, nothing remembered), 11 (forward with the
// remembered picture in ResultBitmap) and 8 (back).
class TAlbumShield : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int RowHeight = 210;
    static constexpr int LoadDelayMs = 300;

    explicit TAlbumShield(TAlbumSource source = TAlbumSource::Covers(), QWidget* parent = nullptr);
    ~TAlbumShield() override;

    TAlbumModel& Model() { return *FModel; }
    const QImage& ResultBitmap() const { return FModel->ResultBitmap(); }
    int FirstCheckedImageID() const { return FModel->FirstCheckedImageID(); }
    TAlbumGridView* Grid(TCurrentGrid grid) const { return grid == cgPersonal ? FGrid : FSeasonalGrid; }
    QLabel* CountLabel(TCurrentGrid grid) const { return grid == cgPersonal ? FPersonalCount : FSeasonalCount; }
    QWidget* Button(const QString& name) const;
    QLabel* RightLabel() const { return FRightLabel; }
    QWidget* ChooseRectangle() const { return FChooseRectangle; }

    // Shows the after-unlock screen with the picture, and asks the shared
    // Yes/No question (6 for Yes); tests replace them.
    static std::function<void(const QImage& picture)> ShowPreview;
    static std::function<int(QWidget* form, const QString& question)> Ask;

    // Handlers.
    void LoadTimer();
    void SeasonalRadioLayoutClick();
    void PersonalRadioLayoutClick();
    void SelectFacesBtnClick();
    void AddTabSelectAllBtnClick();
    void DeleteButton1Click();
    void CancelButton1Click();
    void AddTabShareBtnClick();
    void PrewRectangleClick();
    void HelpImageClick();
    // Tag 1: forward (11 with a remembered picture, else 1); tag 2: back (8).
    void CloseButtonsClick(int tag);
    // A press and release on a grid, in the grid's coordinates.
    void GridMouseDown(TCurrentGrid grid, const QPointF& pos);
    void GridMouseUp(TCurrentGrid grid, const QPointF& pos);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ApplyMode();
    void SetCurrentGrid(TCurrentGrid grid);
    void LoadList(TCurrentGrid grid);
    void RefreshAfterPicks();
    QSize CellPixels() const;

    std::unique_ptr<TAlbumModel> FModel;
    std::unique_ptr<IUiTimer> FCustomTimer;
    QWidget* FPage = nullptr;
    QWidget* FRoot = nullptr;
    TAlbumGridView* FGrid = nullptr;
    TAlbumGridView* FSeasonalGrid = nullptr;
    TListSelector* FSeasonalSelector = nullptr; // Rectangle12
    TListSelector* FPersonalSelector = nullptr; // Rectangle13
    QLabel* FSeasonalCount = nullptr;
    QLabel* FPersonalCount = nullptr;
    QLabel* FRightLabel = nullptr;
    QLabel* FModeLabel = nullptr;
    QWidget* FChooseRectangle = nullptr;
    QList<TPageButton*> FButtons;
    QPointF FStart;
    bool FShown = false;
};

} // namespace qm
