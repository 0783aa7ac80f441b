/*
 * Tests the preview handler that InstallSettingsPreview puts in
 * TFaceChallengeForm::PreviewHandler. For None it opens a TAfterUnlockForm among the top-level
 * windows with a picture in the splash content. For a layout it runs a challenge, which is
 * reported through OnIqueFormShown and left from within that hook. Both cases check that
 * PANELCOUNT still holds 33, its stored 3x3 value.
 */
#include "../engine/EngineFixture.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/grid/IqueForm.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "challenge/settings/SettingsPreview.h"
#include "core/ui/ModalResults.h"

#include <QApplication>

using namespace qm;

namespace {
class SettingsPreviewTest : public test::EngineFixture {
protected:
    void TearDown() override
    {
        OnIqueFormShown = {};
        TFaceChallengeForm::PreviewHandler = {};
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TAfterUnlockForm*>(w))
                delete w;
        EngineFixture::TearDown();
    }
    // 33 is the stored value of iqm3x3, the fixture's layout, so an unchanged 33 shows that a
    // preview wrote nothing.
    int StoredLayout() { return DM->UserDB().QueryValue(QStringLiteral("SELECT PANELCOUNT FROM OPTIONS")).toInt(); }
};
} // namespace

TEST_F(SettingsPreviewTest, NoneShowsTheThankYouScreenWithTheProgramsOwnPicture)
{
    InstallSettingsPreview();
    Model::SplashContent().SplashPresent2 = true;
    TCurrentSettings none;
    none.CountMode = iqmNone;
    QWidget host;
    TFaceChallengeForm::PreviewHandler(&host, none);

    TAfterUnlockForm* screen = nullptr;
    // If several windows match, the last one in the list is the one checked.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TAfterUnlockForm*>(w))
            screen = f;
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(Model::SplashContent().SplashImage2.isNull());
    EXPECT_FALSE(Model::SplashContent().SplashPresent2); // no partner text in a preview
    EXPECT_EQ(StoredLayout(), 33);
}

TEST_F(SettingsPreviewTest, ALayoutRunsAChallengeWhoseOutcomeChangesNothing)
{
    InstallSettingsPreview();
    Model::ShowAfterUnlockForm = true;
    TCurrentSettings fourByFour;
    ChallengeSettings::SetCountMode(fourByFour, iqm4x4);
    Model::CurrentSettings = fourByFour;
    bool shown = false;
    OnIqueFormShown = [&](TIqueForm* form) {
        shown = true;
        EXPECT_FALSE(Model::ShowAfterUnlockForm); // no thank-you screen after a preview
        form->TopBGImageClick();                  // leave the preview
    };
    QWidget host;
    TFaceChallengeForm::PreviewHandler(&host, fourByFour);
    EXPECT_TRUE(shown);
    EXPECT_EQ(StoredLayout(), 33); // nothing is stored
}
