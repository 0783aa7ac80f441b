#include "pictures/faces/FacesWindowService.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/stats/ChallengeStats.h"
#include "core/LogFile.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/SplashSettingsPage.h"

#include <QLabel>

namespace qm {

TFacesWindowService::TFacesWindowService()
{
    TChallengeStats::OnFiguresChanged = [](const TActFigures& figures) {
        if (BaseMainForm)
            BaseMainForm->SettingsPage()->SetFigures(figures);
    };
}

TFacesWindowService::~TFacesWindowService() { TChallengeStats::OnFiguresChanged = nullptr; }

TBaseMainForm& TFacesWindowService::Window()
{
    if (!BaseMainForm)
        new TBaseMainForm(nullptr); // kept for the run; registers itself
    return *BaseMainForm;
}

bool TFacesWindowService::Exists() const { return BaseMainForm != nullptr; }

void TFacesWindowService::SetNeedCloseAfterWork(bool value)
{
    if (value || BaseMainForm)
        Window().SetNeedCloseAfterWork(value);
}

void TFacesWindowService::AddPersonalImage()
{
    Window().AddPersonalImage();
    FAddPending = true;
}

int TFacesWindowService::ShowAtTab(QWidget* caller, const QString& tab)
{
    TBaseMainForm& window = Window();
    window.FIsShowed = false;
    if (caller)
        if (QWidget* focused = caller->focusWidget())
            focused->clearFocus();
    const bool settings = tab == QStringLiteral("SplashSettingsTab");
    if (tab == QStringLiteral("AddTab")) {
        // an add started just before keeps the editor page
        if (!(FAddPending && window.ActiveTab() == window.AcquireTab()))
            window.SelectTab(window.AddTab());
    } else if (QWidget* page = window.TabByName(tab)) {
        window.SelectTab(page);
    }
    FAddPending = false;
    if (settings) {
        window.UpdateUserSplashScreen();
        window.SaveBtnClick();
        window.ShowStatistics();
    }
    const int result = window.exec();
    if (BaseMainForm)
        BaseMainForm->hide();
    if (settings) {
        try {
            Model::LibraryManager().LoadUserSplashScreenSettings();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TFacesWindowService.ShowAtTab error: ") + QString::fromUtf8(e.what()));
        }
    }
    return result;
}

void TFacesWindowService::ShowFaceChallengeForm() { Window().ShowFaceChallengeForm(); }

void TFacesWindowService::SetStatisticsTexts(const TChallengeStatisticsTexts& texts)
{
    if (!BaseMainForm)
        return;
    TSplashSettingsPage* page = BaseMainForm->SettingsPage();
    const std::pair<const char*, QString> labels[] = {{"FormulaLabel1", texts.Overall}, {"APC3x3Label", texts.Apc3x3},
                                                      {"APC4x4Label", texts.Apc4x4},   {"APC4x6Label", texts.Apc4x6},
                                                      {"APC5x3Label", texts.Apc5x3},   {"FPCLabel", texts.Score}};
    for (const auto& [name, text] : labels)
        if (QLabel* label = page->Label(QLatin1String(name)))
            label->setText(text);
}

} // namespace qm
