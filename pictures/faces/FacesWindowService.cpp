/*
 * Creates the faces main form on first use, shows it modally at a named page and hides it again
 * when the modal loop ends. The form is reached through the registered pointer BaseMainForm, which
 * Window() fills by constructing the form. AddPersonalImage sets a pending-add flag that only the
 * next ShowAtTab consumes and passes on to ShowWindowAt. Pending imports send the window to the
 * import page first and remember the page asked for as its last tab. The settings page is prepared
 * before the modal loop and the challenge settings are reloaded after it, while a static stats
 * callback keeps its figures current.
 */
#include "pictures/faces/FacesWindowService.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/stats/ChallengeStats.h"
#include "core/LogFile.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/SplashSettingsPage.h"
#include "pictures/impexp/ImpExpPage.h"

#include <QLabel>

namespace qm {

TFacesWindowService::TFacesWindowService()
{
    // The callback captures nothing and checks BaseMainForm on each call, so figures that change
    // before the form exists are dropped, not queued.
    TChallengeStats::OnFiguresChanged = [](const TActFigures& figures) {
        if (BaseMainForm)
            BaseMainForm->SettingsPage()->SetFigures(figures);
    };
}

// Without this reset the static callback would keep firing after the service is gone.
TFacesWindowService::~TFacesWindowService() { TChallengeStats::OnFiguresChanged = nullptr; }

TBaseMainForm& TFacesWindowService::Window()
{
    // Window() then dereferences BaseMainForm, so it depends on the constructor registering the
    // form there.
    if (!BaseMainForm)
        new TBaseMainForm(nullptr); // kept for the run; registers itself
    return *BaseMainForm;
}

bool TFacesWindowService::Exists() const { return BaseMainForm != nullptr; }

void TFacesWindowService::SetNeedCloseAfterWork(bool value)
{
    // A false value never creates the form: with no form there is nothing to reset, while true
    // creates it if needed.
    if (value || BaseMainForm)
        Window().SetNeedCloseAfterWork(value);
}

void TFacesWindowService::AddPersonalImage()
{
    Window().AddPersonalImage();
    // The flag is set after the editor call and stays set until the next ShowAtTab.
    FAddPending = true;
}

int TFacesWindowService::ShowAtTab(QWidget* caller, const QString& tab)
{
    // Read and reset together, so one add affects only the next showing, not later ones.
    const bool addPending = FAddPending;
    FAddPending = false;
    return ShowWindowAt(caller, tab, addPending);
}

int TFacesWindowService::ShowWindowAt(QWidget* caller, const QString& tab, bool addPending)
{
    TBaseMainForm& window = Window();
    window.FIsShowed = false;
    // Focus on the caller's focused widget is dropped before the modal window takes over.
    if (caller)
        if (QWidget* focused = caller->focusWidget())
            focused->clearFocus();
    const bool settings = tab == QStringLiteral("SplashSettingsTab");
    // The editor is kept only when an add is pending and the acquire page is already the active
    // tab.
    const bool keepEditor = addPending && window.ActiveTab() == window.AcquireTab();
    // Pending imports win over the asked page unless the editor is kept, for any tab name.
    if (Model::LibraryManager().GetForImportCount() > 0 && !keepEditor) {
        // Faces wait for import (the other copy's of a database sync, or a
        // pack's the user left): the import page comes first, as it was
        // left; the forward arrow leads on to the page asked for.
        TImpExpPage* page = window.ImpExpPage();
        // The mode is read before the tab is selected and set again after it, so the import page
        // reopens in the mode it had.
        const TCurrentAddTabMode mode = page->Model().Mode();
        window.SelectTab(window.ImpExpTab());
        page->SetCurrentImpExpMode(mode);
        QWidget* asked = window.TabByName(tab);
        // An unknown name gives null, and asking for the import tab itself also gives null, so
        // there is no onward page; asking for "SplashSettingsTab" makes the settings page the one
        // the forward arrow leads to.
        window.SetLastTab(asked != window.ImpExpTab() ? asked : nullptr);
    } else if (tab == QStringLiteral("AddTab")) {
        // an add started just before keeps the editor page
        if (!keepEditor)
            window.SelectTab(window.AddTab());
    } else if (QWidget* page = window.TabByName(tab)) {
        // An unknown tab name leaves the current tab selected.
        window.SelectTab(page);
    }
    if (settings) {
        // On the settings page the lock period is loaded into the combo, saved at once, and the
        // statistics are shown before the loop starts.
        window.UpdateUserSplashScreen();
        window.SaveBtnClick();
        window.ShowStatistics();
    }
    // Blocks until the form closes; its result is what ShowAtTab returns.
    const int result = window.exec();
    // Checked again rather than using the reference taken above, so the form is hidden only while
    // it is still registered.
    if (BaseMainForm)
        BaseMainForm->hide();
    if (settings) {
        // A failed reload is only logged; the modal result is returned anyway.
        try {
            Model::LibraryManager().LoadUserSplashScreenSettings();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TFacesWindowService.ShowAtTab error: ") + QString::fromUtf8(e.what()));
        }
    }
    return result;
}

int TFacesWindowService::ShowFaceChallengeForm() { return Window().ShowFaceChallengeForm(); }

void TFacesWindowService::SetStatisticsTexts(const TChallengeStatisticsTexts& texts)
{
    // No form means no labels to fill; nothing is created for this.
    if (!BaseMainForm)
        return;
    TSplashSettingsPage* page = BaseMainForm->SettingsPage();
    // Pairs each label's object name with its text; the settings page finds the labels by these
    // names.
    const std::pair<const char*, QString> labels[] = {{"FormulaLabel1", texts.Overall}, {"APC3x3Label", texts.Apc3x3},
                                                      {"APC4x4Label", texts.Apc4x4},   {"APC4x6Label", texts.Apc4x6},
                                                      {"APC5x3Label", texts.Apc5x3},   {"FPCLabel", texts.Score}};
    // A name with no matching label is skipped.
    for (const auto& [name, text] : labels)
        if (QLabel* label = page->Label(QLatin1String(name)))
            label->setText(text);
}

} // namespace qm
