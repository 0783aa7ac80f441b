#pragma once
#include "challenge/settings/FaceChallengeModel.h"
#include "challenge/stats/ChallengeStats.h"

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QVariantAnimation;

namespace qm {

class TModeTileButton;
class TPageButton;

// The faces window's challenge-settings page ("SplashSettingsTab"): the
// timing statistics per layout with the overall average and the score, the
// idle-lock period, a preview of any layout (the tiles choose it; nothing
// is stored), restore, the statistics reset and the log viewer. Leaving the
// page saves the period shown (and says "Saved" only once it is stored).
class TSplashSettingsPage : public QWidget {
    Q_OBJECT
public:
    // host: the faces window (hidden while a preview, a question or the log
    // is up).
    explicit TSplashSettingsPage(QWidget* parent, QWidget* host);

    // The tiles (all white when the window is made, and after each save).
    TFaceChallengeModel& Tiles() { return FTiles; }
    TModeTileButton* Tile(int index) const { return FTileButtons[size_t(index)]; }
    void ChangeBGRectangle(TIqueCountMode mode);

    QComboBox* SplashTimerCB() const { return FSplashTimerCB; }
    // The period list from Model::CurrentSettings.
    void UpdateUserSplashScreen();
    // Stores the period shown (OPTIONS.SPLASHTIMER and the settings in
    // force). A failure is shown; false then.
    bool StoreUserSplashScreenSettings();
    // Tiles white, figures empty, the period stored; "Saved" only when it
    // was.
    bool SaveBtnClick();
    // Restore: reloads the settings and empties the figures ("Restored");
    // with Ctrl held only the statistics reset.
    void CompandBtnImageClick(bool ctrlHeld);
    // Asks, then resets the statistics.
    void DeleteAllActs();
    // The preview of the chosen tile's layout (None: the thank-you screen).
    void PreviewBtnClick();
    void ShowLog();

    // The figures of the timing statistics.
    void SetFigures(const TActFigures& figures);
    void ClearFigures();
    QLabel* Label(const QString& name) const;
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // Question asked before the reset (the window's question routine).
    std::function<int(const QString&)> Ask;
    // True while Ctrl was held at the last pointer event of the window.
    std::function<bool()> CtrlHeld;

private:
    QLabel* NewFigure(QWidget* parent, const QString& name);
    QWidget* FHost;
    TFaceChallengeModel FTiles;
    std::array<TModeTileButton*, 5> FTileButtons{};
    QComboBox* FSplashTimerCB = nullptr;
    QLabel* FStatus = nullptr;
    QVariantAnimation* FStatusAnimation = nullptr;
};

} // namespace qm
