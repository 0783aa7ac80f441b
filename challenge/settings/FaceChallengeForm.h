#pragma once
#include "challenge/settings/FaceChallengeModel.h"
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <functional>

class QComboBox;
class QLabel;

namespace qm {

class TModeTileButton;
class TQMRectangle;
class TRoundButton;

// The challenge-settings window: the five layouts as tiles, the idle-lock
// period, a preview, and save / undo. Results: 1 stored (or undone), 2 the
// top bar, 11 stored and the statistics asked for. A failed store is shown
// and the window stays open.
class TFaceChallengeForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TFaceChallengeForm(QWidget* parent = nullptr);

    // Runs a preview challenge in the layout given (installed by the
    // challenge engine; without it the preview shows a hint).
    static std::function<void(QWidget* form, const TCurrentSettings& preview)> PreviewHandler;

    TFaceChallengeModel& Model() { return FModel; }
    void UpdateUserSplashScreen(); // shows Model::CurrentSettings
    void ChangeBGRectangle(TIqueCountMode mode);
    // A click on a tile; turning the challenge off is asked first.
    void TileClick(int tile);
    bool StoreUserSplashScreenSettings();
    void CorrectCloseCBox();

    QComboBox* SplashTimerCB() const { return FSplashTimerCB; }
    TModeTileButton* Tile(int index) const { return FTiles[size_t(index)]; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Preview();
    void StoreAndClose(int result);

    TFaceChallengeModel FModel;
    std::array<TModeTileButton*, 5> FTiles{};
    QComboBox* FSplashTimerCB = nullptr;
    QLabel* FSplashLabel = nullptr;
};

extern QPointer<TFaceChallengeForm> FaceChallengeForm;

} // namespace qm
