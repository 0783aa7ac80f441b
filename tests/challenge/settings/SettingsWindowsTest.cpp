#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "challenge/settings/IqueModeForm.h"
#include "challenge/settings/ModeTileButton.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include "Screenshot.h"
#include <gtest/gtest.h>

using namespace qm;

namespace {

void Click(TBaseForm* form, const char* name)
{
    // the page lives in the scaled area's scene, not among the window's children
    auto* button = form->ScaledArea()->Page()->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}
} // namespace

class SettingsWindowsTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
        Model::LibraryManager().LoadUserSplashScreenSettings();
    }
    void TearDown() override
    {
        Model::FreeLibraryManager();
        DM.BeforeExit();
    }
    int Stored(const char* column)
    {
        return DM.UserDB().QueryValue(QStringLiteral("SELECT %1 FROM OPTIONS").arg(QLatin1String(column))).toInt();
    }
    TMainDM DM;
};

TEST_F(SettingsWindowsTest, SettingsWindowSavesTheChosenTileAndPeriod)
{
    TFaceChallengeForm form;
    form.show();
    EXPECT_EQ(form.Model().BGRectColors[1], TileChosenColor);
    EXPECT_EQ(form.SplashTimerCB()->currentText(), QStringLiteral("2 m"));

    form.Tile(3)->click();
    form.SplashTimerCB()->setCurrentIndex(5);
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("FaceChallengeForm")).isEmpty());
    Click(&form, "ActionRectangle");
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(Stored("PANELCOUNT"), 46);
    EXPECT_EQ(Stored("SPLASHTIMER"), 5);
    EXPECT_EQ(Model::CurrentSettings.UserImageCount, 3);
}

TEST_F(SettingsWindowsTest, UndoAndTopBarStoreNothing)
{
    {
        TFaceChallengeForm form;
        form.show();
        form.Tile(0)->click();
        Click(&form, "UndoBtn");
        EXPECT_EQ(form.result(), mrOk);
    }
    EXPECT_EQ(Stored("PANELCOUNT"), 33);
    TFaceChallengeForm again; // shows what is stored
    EXPECT_EQ(again.Model().ChosenMode(), iqm3x3);
    again.Tile(2)->click();
    Click(&again, "Rectangle4"); // store, then the statistics
    EXPECT_EQ(again.result(), mrContinue);
    EXPECT_EQ(Stored("PANELCOUNT"), 44);
}

TEST_F(SettingsWindowsTest, FailedSaveIsShownAndTheWindowStays)
{
    QString shown;
    SetErrorMessageSink([&](const QString& text) { shown = text; });
    TFaceChallengeForm form;
    form.show();
    DM.UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    form.Tile(4)->click();
    Click(&form, "ActionRectangle");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(shown.contains(QStringLiteral("not saved")));
    EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3);
    SetErrorMessageSink({});
}

TEST_F(SettingsWindowsTest, PreviewSetsTheLayoutInMemoryOnly)
{
    TCurrentSettings seen;
    TFaceChallengeForm::PreviewHandler = [&](QWidget*, const TCurrentSettings& s) { seen = s; };
    TFaceChallengeForm form;
    form.show();
    form.Tile(4)->click();
    Click(&form, "Rectangle2");
    EXPECT_EQ(seen.CountMode, iqm3x3x5);
    EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3x5);
    EXPECT_EQ(Stored("PANELCOUNT"), 33);
    TFaceChallengeForm::PreviewHandler = nullptr;
}

TEST_F(SettingsWindowsTest, ModePickerChoosesAndCancels)
{
    TIqueModeForm form;
    form.SetMode(im44);
    form.show();
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("IqueModeForm")).isEmpty());
    form.Tile(1)->click();
    EXPECT_EQ(form.GetMode(), im33New);
    Click(&form, "ActionRectangle");
    EXPECT_EQ(form.result(), mrOk);

    TIqueModeForm other;
    other.SetMode(im335);
    other.show();
    for (QRgb c : other.Picker().BGRectColors)
        EXPECT_EQ(c, TilePlainColor);
    EXPECT_FALSE(test::SaveScreenshot(&other, QStringLiteral("IqueModeForm_335")).isEmpty());
    Click(&other, "UndoBtn");
    EXPECT_EQ(other.result(), mrCancel);
    EXPECT_EQ(other.GetMode(), im335);
}
