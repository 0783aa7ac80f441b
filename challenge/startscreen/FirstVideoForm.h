#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <memory>

class QAction;
class QLabel;

namespace qm {

class TStartTile;

// The start screen: four tiles (Faces, Places, Settings, Support) and the
// program's version. The main window shows it and acts on its result:
// 102 Places (back to the destinations), 103 Settings (the menu window);
// 7 and 6 come from the top bar's arrows, which are hidden. Faces asks for
// the challenge and then opens the faces window to add a face; Support
// opens the help window's contact page. Both return to this screen. F1
// opens the help of the first steps, as it opens the help on the list.
class TFirstVideoForm : public TBaseForm {
    Q_OBJECT
public:
    enum TStartResult { srNavLeft = 7, srNavRigth = 6, srPlaces = 102, srSettings = 103 };
    static constexpr int ShowIntervalMs = 100;

    explicit TFirstVideoForm(QWidget* parent = nullptr);
    ~TFirstVideoForm() override;

    void FacesBtnLabelClick();
    void PlacesBtnLabelClick();
    void SettingsLabelBtnClick();
    void SupportLabelBtnClick();
    // F1: the help page of the first steps.
    void HelpKey();
    QAction* HelpAction() const { return FHelpAction; }
    void NavLeftLayoutClick();
    void NavRigthLayoutClick();

    // The challenge, then the faces window on the tab ("AddTab",
    // "ImpExpTab" or "SplashSettingsTab").
    void ShowBaseMainForm(const QString& tab);

    TStartTile* Tile(const QString& name) const;
    QLabel* VersionLabel() const { return FVersionLabel; }
    IUiTimer& ShowTimer() const { return *FShowTimer; }

protected:
    void FormShow() override;

private:
    void ChallengeDone(bool passed, const QString& tab);

    std::unique_ptr<IUiTimer> FShowTimer;
    QLabel* FVersionLabel = nullptr;
    QAction* FHelpAction = nullptr;
};

extern QPointer<TFirstVideoForm> FirstVideoForm;

} // namespace qm
