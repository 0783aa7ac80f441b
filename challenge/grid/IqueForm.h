#pragma once
#include "challenge/engine/ChallengeView.h"
#include "core/ui/BaseForm.h"

#include <QFutureWatcher>
#include <QPointer>
#include <array>
#include <memory>
#include <vector>

namespace qm {

class TChallengeEngine;
class TChallengeHeader;
class TGridCellButton;

// The challenge window: the grid of the mode under the program's top bar,
// a heading with the progress through the grids, a busy mark after a passed
// challenge and the OK timer. It holds no challenge logic: a click on a
// cell goes to the engine, which decides. The top-bar picture cancels
// (result 2) unless Model::DisableCancelAction is set; the window's close
// button and Esc obey the same rule. Object name "IqueForm".
class TIqueForm : public TBaseForm, public IChallengeView {
    Q_OBJECT
public:
    explicit TIqueForm(QWidget* parent = nullptr);
    ~TIqueForm() override;

    void SetEngine(TChallengeEngine* engine) { FEngine = engine; }
    TChallengeEngine* Engine() const { return FEngine; }
    // Tells the user plainly that the challenge does not protect the vault.
    void SetNotProtected(bool notProtected);
    // Whether the heading says that the own faces, photographs, stand out
    // among drawn decoys (worked out off the UI thread after each grid is
    // shown, from the pictures at hand; the grid never waits for it).
    bool KindWarningShown() const;
    // The check of the grid shown last, while it runs.
    QFutureWatcher<bool>* KindCheck() const { return FKindCheck; }

    // IChallengeView
    void ShowGrid(const TChallengeLayout& layout, const std::vector<TGridCell>& cells, int gridIndex,
                  int gridsToPass) override;
    void ShowPick(int cell) override;
    void ShowPassed(bool afterUnlock) override;
    void ShowLockOut(int ms) override;
    void EndLockOut() override;

    // Controls (for the engine and tests).
    QWidget* Layout(TGridKind kind) const { return FLayouts[size_t(kind)]; }
    QWidget* VisibleLayout() const;
    std::vector<TGridCellButton*> CellsOf(TGridKind kind) const;
    QWidget* BkgImage() const { return FBkgImage; }
    QWidget* AniIndicator() const { return FBusy; }
    QWidget* HintLayout() const { return FHint; }
    TChallengeHeader* Header() const { return FHeader; }
    IUiTimer& OkTimer() { return *FOkTimer; }
    void TopBGImageClick();
    void ShowHintOverlay();
    // Esc and the close button: only when the window may be left.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildLayout(TGridKind kind);
    // Places the heading, the frame and the grid of the layout shown on the
    // page as it is now (the page is widened to the window's proportions).
    void PlaceControls();
    void OkTimerTimer();
    void StartKindCheck(const std::vector<TGridCell>& cells);

    TChallengeEngine* FEngine = nullptr;
    QWidget* FPage = nullptr;
    QWidget* FImage = nullptr;
    QWidget* FBkgImage = nullptr;
    TChallengeHeader* FHeader = nullptr;
    std::array<QWidget*, 3> FLayouts{};
    QWidget* FBusy = nullptr;
    QWidget* FHint = nullptr;
    std::unique_ptr<IUiTimer> FOkTimer;
    bool FNotProtected = false;
    TChallengeLayout FShownLayout;
    bool FHasGrid = false;
    bool FAllowClose = false;
    QFutureWatcher<bool>* FKindCheck = nullptr;
};

// The challenge window while one exists.
extern QPointer<TIqueForm> IqueForm;

} // namespace qm
