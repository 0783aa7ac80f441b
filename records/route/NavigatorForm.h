#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <memory>

class QLabel;
class QWebEngineView;

namespace qm {

class IPositionSource;
class IUiTimer;
class TRouteDivider;

// A postal address (only the joined text is used).
struct TCivicAddress {
    QString Address;
};

// The route window: the driving route from the machine's position to a
// destination's postal address. Two browsers side by side, the map with the
// route at the left and the directions at the right, with a divider between
// them that can be dragged (kept within 10 % and 90 % of the width) or
// switched between its ends by its round handle. Both pages are made here
// and load the maps script named in the settings (RouteSettings). While no
// position has arrived the window shows "Search Destination" with 1 to 5
// moving dots.
class TNavigatorForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 150;
    static constexpr qreal MinRatio = 0.1;
    static constexpr qreal MaxRatio = 0.9;

    explicit TNavigatorForm(QWidget* parent = nullptr);
    ~TNavigatorForm() override;

    TCivicAddress FTargetAddr;

    void GetPositions();
    void TimerTimer();
    void Init();
    void LocationChanged(double latitude, double longitude);
    void setDividePositionX(qreal x);
    void DivideImageClick();
    void NavLeftLayoutClick();

    QLabel* InfoLabel() const { return FInfoLabel; }
    QWebEngineView* Browser() const { return FBrowser; }
    QWebEngineView* BrowserPanel() const { return FBrowserPanel; }
    TRouteDivider* Divider() const { return FDivider; }
    IUiTimer& Timer() const { return *FTimer; }
    IPositionSource& LocationSensor() const { return *FSensor; }
    bool StartFound() const { return FStartFound; }
    int TimerStep() const { return FTimerStep; }
    // The messages the map page reported (its alerts), in order.
    const QStringList& PageMessages() const { return FPageMessages; }

protected:
    void FormShow() override;
    void FormClose() override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void Close();
    QWidget* Area() const;

    QLabel* FInfoLabel = nullptr;
    QWebEngineView* FBrowser = nullptr;
    QWebEngineView* FBrowserPanel = nullptr;
    TRouteDivider* FDivider = nullptr;
    QWidget* FArea = nullptr;
    std::unique_ptr<IUiTimer> FTimer;
    std::unique_ptr<IPositionSource> FSensor;
    double FStartLatitude = 0;
    double FStartLongitude = 0;
    bool FStartFound = false;
    int FTimerStep = 0;
    qreal FDivideX = 0;
    QStringList FPageMessages;
};

extern QPointer<TNavigatorForm> NavigatorForm;

} // namespace qm
