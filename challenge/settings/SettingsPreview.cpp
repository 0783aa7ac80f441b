/*
 * Installs the settings window's preview handler. With no challenge chosen it opens the thank-you
 * screen with the program's picture. Otherwise it runs the default challenge and brings the
 * settings window back to the front when that ends.
 */
#include "challenge/settings/SettingsPreview.h"
#include "challenge/ChallengeModel.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/engine/DefaultIque.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "core/AppPaths.h"
#include "core/ui/ScreenRoutines.h"

#include <QImage>
#include <QPointer>

namespace qm {
namespace {

void PreviewChallenge(QWidget* form)
{
    Model::ShowAfterUnlockForm = false;
    // A guarded pointer, because the form may close while the challenge runs. The callback then
    // does nothing.
    QPointer<QWidget> screen(form);
    // the outcome of a preview has no effect
    ShowDefaultIque([screen](bool) {
        if (screen)
            screen->activateWindow();
    });
}

void PreviewThankYou(QWidget* form)
{
    TSplashContent& content = Model::SplashContent();
    const QImage picture(AppPaths::ProgramFile(QStringLiteral("images/Splash.bmp")));
    // A missing picture is reported, but the screen still opens with the null image stored in the
    // content.
    if (picture.isNull())
        ShowPlainMessage(QStringLiteral("error: cannot read images/Splash.bmp"));
    content.SplashImage2 = picture;
    content.SplashPresent2 = false; // no partner text in a preview
    // Freed when closed, as nothing else keeps the pointer.
    auto* screen = new TAfterUnlockForm(form, true);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->open();
}

} // namespace

void InstallSettingsPreview()
{
    TFaceChallengeForm::PreviewHandler = [](QWidget* form, const TCurrentSettings& settings) {
        if (settings.CountMode == iqmNone)
            PreviewThankYou(form);
        else
            PreviewChallenge(form);
    };
}

} // namespace qm
