#pragma once
#include "challenge/FacesWindowService.h"

namespace qm {

class TBaseMainForm;

// The faces window as the start screen, the main window and the menu reach
// it: made on first use and kept for the run (BaseMainForm), shown modally
// at a page, hidden afterwards. Also shows the challenge statistics on the
// window's settings page whenever they change.
class TFacesWindowService final : public IFacesWindowService {
public:
    TFacesWindowService();
    ~TFacesWindowService() override;

    bool Exists() const override;
    void SetNeedCloseAfterWork(bool value) override;
    // "AddTab" (after AddPersonalImage: the editor on a new Familiar face),
    // "ImpExpTab", "SplashSettingsTab" (saved on opening; the challenge
    // settings reloaded after).
    int ShowAtTab(QWidget* caller, const QString& tab) override;
    void AddPersonalImage() override;
    int ShowFaceChallengeForm() override;
    void SetStatisticsTexts(const TChallengeStatisticsTexts& texts) override;

    // The window, made when there is none.
    static TBaseMainForm& Window();
    // ShowAtTab's work; addPending: an add of a face was started just
    // before (the editor page stays).
    static int ShowWindowAt(QWidget* caller, const QString& tab, bool addPending);

private:
    bool FAddPending = false;
};

} // namespace qm
