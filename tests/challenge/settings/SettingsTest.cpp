/*
 * Checks how the vault's challenge settings (layout in PANELCOUNT, lock period index in
 * SPLASHTIMER of the single OPTIONS row) are stored, loaded, repaired and chosen.
 * ChallengeSettings converts between the row and TCurrentSettings. The library manager loads them
 * into Model::CurrentSettings, falls back to 3x3 with period index 3 when a value is unusable,
 * writes the repair back and reports it once per run. TFaceChallengeModel and TIqueModePicker hold
 * a tile choice on screen and decide when turning a challenge off must be asked. A TWriteGate can
 * hold the repair back until VaultCheck lets the put-off work run.
 */
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/settings/FaceChallengeModel.h"
#include "challenge/settings/IqueMode.h"
#include "challenge/settings/IqueModePicker.h"
#include "challenge/settings/SplashScreenSettings.h"
#include "challenge/lock/IdleLockPolicy.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/VaultCheck.h"
#include "core/db/WriteGate.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <optional>

using namespace qm;

class SettingsTest : public test::TTempHomeTest {
protected:
    // ASSERT_TRUE ends SetUp early if the data module cannot be created, so no test body runs
    // against a missing database.
    void SetUp() override
    {
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
    }
    // Freeing the manager gives the next test a fresh one, whose once-per-run reporting state
    // starts over.
    void TearDown() override
    {
        Model::FreeLibraryManager();
        DM.BeforeExit();
    }
    // Values are bound as QVariants, so a test can write numbers, nulls, text or blobs that no
    // store function accepts.
    void SetStored(int panelCount, int splashTimer)
    {
        DM.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = :P, SPLASHTIMER = :S"),
                         {{QStringLiteral("P"), panelCount}, {QStringLiteral("S"), splashTimer}});
    }
    // The column name is pasted into the SQL text, so it is given only literal names. A value that
    // is not a number reads as 0 through toInt.
    int Stored(const char* column)
    {
        return DM.UserDB().QueryValue(QStringLiteral("SELECT %1 FROM OPTIONS").arg(QLatin1String(column))).toInt();
    }
    TMainDM DM;
};

// A new database holds 33 and 3: one 3x3 panel with one face, and period index 3, whose caption is
// "2 m".
TEST_F(SettingsTest, NewDatabaseLoadsOnePanelAndTwoMinutes)
{
    Model::LibraryManager().LoadUserSplashScreenSettings();
    EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3);
    EXPECT_EQ(Model::CurrentSettings.UserImageCount, 1);
    EXPECT_EQ(Model::CurrentSettings.SplashTimer, 3);
    EXPECT_EQ(ChallengeSettings::LockPeriodCaptions().at(3), QStringLiteral("2 m"));
}

TEST_F(SettingsTest, RoundTripOfEveryLayoutAndPeriod)
{
    // The face count depends on the layout: None 0, 3x3 1, 4x4 2, 4x6 3, 3x3x5 1.
    const struct {
        TIqueCountMode mode;
        int faces;
    } layouts[] = {{iqmNone, 0}, {iqm3x3, 1}, {iqm4x4, 2}, {iqm4x6, 3}, {iqm3x3x5, 1}};
    int period = 0;
    for (const auto& l : layouts) {
        TCurrentSettings out;
        ChallengeSettings::SetCountMode(out, l.mode);
        out.SplashTimer = period;
        QString error;
        ASSERT_TRUE(ChallengeSettings::StoreUserSplashScreenSettings(DM.UserDB(), out, &error)) << error.toStdString();
        EXPECT_EQ(Stored("PANELCOUNT"), int(l.mode));
        EXPECT_EQ(Stored("SPLASHTIMER"), period);
        TCurrentSettings in;
        ASSERT_TRUE(ChallengeSettings::LoadUserSplashScreenSettings(DM.UserDB(), in));
        EXPECT_EQ(in.CountMode, l.mode);
        EXPECT_EQ(in.UserImageCount, l.faces);
        EXPECT_EQ(in.SplashTimer, period);
        // Steps the period by 2 modulo the 7 periods, so the five layouts are paired with indexes
        // 0, 2, 4, 6 and 1 (8 % 7).
        period = (period + 2) % ChallengeSettings::LockPeriodCount;
    }
}

TEST_F(SettingsTest, UnknownStoredLayoutReadsAsOnePanelWithOneFace)
{
    // None is a known layout. 34 and 336 lie next to the valid 33 and 335, and 65535 is far out of
    // range. All fall back to 3x3.
    for (int stored : {7, -1, 34, 336, 65535}) {
        SetStored(stored, 1);
        TCurrentSettings in;
        // Starting at 0 faces means the expected 1 can only come from the load's fallback.
        in.UserImageCount = 0; // a start without a previous load
        ASSERT_TRUE(ChallengeSettings::LoadUserSplashScreenSettings(DM.UserDB(), in));
        EXPECT_EQ(in.CountMode, iqm3x3) << stored;
        EXPECT_EQ(in.UserImageCount, 1) << stored;
        // Period 1 is valid, so it is kept while the layout is replaced.
        EXPECT_EQ(in.SplashTimer, 1);
    }
}

// Damaged stored settings fail closed: only a stored 0 opens the vault
// without a challenge, and only a period index 0..6 is kept. What had to be
// reset is written back and the user is told once.
TEST_F(SettingsTest, DamagedStoredSettingsFailClosedAndTheResetIsReportedOnce)
{
    // The sink collects each message the loads report instead of showing it.
    QStringList notices;
    SetErrorMessageSink([&notices](const QString& m) { notices << m; });
    const QVariant null;
    const QVariant text = QStringLiteral("three by three");
    // Each case gives the raw stored pair, the layout, face count and period expected after the
    // load, and whether a reset notice is expected.
    struct TCase {
        QVariant PanelCount;
        QVariant SplashTimer;
        TIqueCountMode Mode;
        int Faces;
        int Period;
        bool Reported;
    } cases[] = {
        // damaged layouts
        {null, 3, iqm3x3, 1, 3, true},
        {text, 3, iqm3x3, 1, 3, true},
        {-1, 3, iqm3x3, 1, 3, true},
        {7, 3, iqm3x3, 1, 3, true},
        {99999, 3, iqm3x3, 1, 3, true},
        {33.5, 3, iqm3x3, 1, 3, true},
        {QByteArray("blob"), 3, iqm3x3, 1, 3, true},
        // damaged periods
        {44, null, iqm4x4, 2, 3, true},
        {44, text, iqm4x4, 2, 3, true},
        {44, -1, iqm4x4, 2, 3, true},
        {44, 7, iqm4x4, 2, 3, true},
        {44, 99999, iqm4x4, 2, 3, true},
        {0, 2.5, iqmNone, 0, 3, true},
        // both
        {null, null, iqm3x3, 1, 3, true},
        // every valid value stays as it is, unreported
        {0, 0, iqmNone, 0, 0, false},
        {33, 1, iqm3x3, 1, 1, false},
        {44, 2, iqm4x4, 2, 2, false},
        {46, 3, iqm4x6, 3, 3, false},
        {335, 4, iqm3x3x5, 1, 4, false},
        {33, 5, iqm3x3, 1, 5, false},
        {33, 6, iqm3x3, 1, 6, false},
        {QStringLiteral("46"), QStringLiteral("6"), iqm4x6, 3, 6, false}, // stored as integers by the columns' types
    };
    // For example, {text, 3}: "three by three" is no layout, so the run gets 3x3 with one face,
    // keeps period 3, reports once and rewrites PANELCOUNT as the integer 33.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.PanelCount.toString().toStdString() << " / "
                                        << c.SplashTimer.toString().toStdString());
        DM.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = :P, SPLASHTIMER = :S"),
                         {{QStringLiteral("P"), c.PanelCount}, {QStringLiteral("S"), c.SplashTimer}});
        // Freeing the manager and resetting CurrentSettings imitate a new start, so both the load
        // result and the once-per-run notice are checked afresh for each case.
        Model::FreeLibraryManager(); // a new run
        Model::CurrentSettings = TCurrentSettings{};
        notices.clear();
        Model::LibraryManager().LoadUserSplashScreenSettings();
        EXPECT_EQ(Model::CurrentSettings.CountMode, c.Mode);
        EXPECT_EQ(Model::CurrentSettings.UserImageCount, c.Faces);
        EXPECT_EQ(Model::CurrentSettings.SplashTimer, c.Period);
        // The idle lock policy must agree with the period table, e.g. index 3 gives 120000 ms,
        // which is 120 seconds.
        EXPECT_EQ(TIdleLockPolicy::PeriodSeconds(Model::CurrentSettings.SplashTimer),
                  ChallengeSettings::LockPeriodMs(c.Period) / 1000);
        ASSERT_EQ(notices.size(), c.Reported ? 1 : 0);
        if (c.Reported) {
            EXPECT_TRUE(notices[0].contains(QLatin1String("were reset"))) << notices[0].toStdString();
        }
        // Told once: a later load of the same run says nothing more, and the
        // stored row is sound again.
        Model::LibraryManager().LoadUserSplashScreenSettings();
        EXPECT_EQ(notices.size(), c.Reported ? 1 : 0);
        // In SQLite typeof shows that both columns now hold integers, so text, real, null and blob
        // values were replaced and not just read past.
        EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT typeof(PANELCOUNT) || typeof(SPLASHTIMER) FROM OPTIONS")),
                  QStringLiteral("integerinteger"));
        EXPECT_EQ(Stored("PANELCOUNT"), int(c.Mode));
        EXPECT_EQ(Stored("SPLASHTIMER"), c.Period);
    }
    // Clears the sink before notices goes out of scope. An ASSERT that fails earlier in the loop
    // would skip this line.
    SetErrorMessageSink({});
}

TEST_F(SettingsTest, WithoutASettingsRowTheChallengeOfANewVaultApplies)
{
    QStringList notices;
    SetErrorMessageSink([&notices](const QString& m) { notices << m; });
    DM.UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    Model::CurrentSettings = TCurrentSettings{}; // "None" until a load
    Model::LibraryManager().LoadUserSplashScreenSettings();
    EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3);
    EXPECT_EQ(Model::CurrentSettings.UserImageCount, 1);
    EXPECT_EQ(Model::CurrentSettings.SplashTimer, 3);
    Model::LibraryManager().LoadUserSplashScreenSettings();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QLatin1String("one grid of 3 x 3")));
    EXPECT_TRUE(notices[0].contains(QLatin1String("after 2 minutes")));
    SetErrorMessageSink({});
}

// Unusable settings read while the vault's check holds the writes back:
// the repair waits for the verdict. A choice the user saves before it runs
// (in the program: saved once the verdict is in, before the repair put off
// gets its turn) stays; only a value that is still unusable is repaired.
TEST_F(SettingsTest, ARepairPutOffUntilTheVerdictNeverOverwritesAChoiceSavedMeanwhile)
{
    QStringList notices;
    SetErrorMessageSink([&notices](const QString& m) { notices << m; });
    // The scope guard resets the sink even when an ASSERT leaves the test early.
    const auto noSink = qScopeGuard([] { SetErrorMessageSink({}); });
    const QVariant word = QStringLiteral("soon");
    // An empty optional means nothing was saved. With SavedMode both columns are saved. With only
    // SavedPeriod, StoreSplashTimer writes just the period.
    const struct {
        const char* What;
        QVariant PanelCount, SplashTimer;            // as stored
        std::optional<int> SavedMode, SavedPeriod;  // saved meanwhile (a layout saves the period with it)
        int Mode, Period;                           // stored once the repair has run
    } cases[] = {
        {"a layout repaired, nothing saved", word, 5, {}, {}, 33, 5},
        {"a layout repaired, another saved", word, 5, 44, 1, 44, 1},
        {"a period repaired, another saved", 46, word, 335, 6, 335, 6},
        {"both repaired, a period saved", word, word, {}, 2, 33, 2},
        {"both repaired, the challenge turned off", word, word, 0, 0, 0, 0},
    };
    const QString vault = AppPaths::UserDatabasePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        DM.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = :P, SPLASHTIMER = :S"),
                         {{QStringLiteral("P"), c.PanelCount}, {QStringLiteral("S"), c.SplashTimer}});
        // While the gate is held on the vault's path, the repair that the load finds is put off
        // instead of written.
        const std::shared_ptr<TWriteGate> gate = TWriteGate::Hold(vault);
        TCurrentSettings loaded;
        const ChallengeSettings::TSettingsRepair repair = ChallengeSettings::LoadSettingsInForce(DM.UserDB(), loaded);
        // Each case stores "soon" in at least one column, so the load must find something to
        // repair.
        ASSERT_TRUE(repair.Any());
        QString error;
        if (c.SavedMode) {
            TCurrentSettings chosen;
            ChallengeSettings::SetCountMode(chosen, TIqueCountMode(*c.SavedMode));
            chosen.SplashTimer = *c.SavedPeriod;
            ASSERT_TRUE(ChallengeSettings::StoreUserSplashScreenSettings(DM.UserDB(), chosen, &error)) << error.toStdString();
        } else if (c.SavedPeriod) {
            ASSERT_TRUE(ChallengeSettings::StoreSplashTimer(DM.UserDB(), *c.SavedPeriod, &error)) << error.toStdString();
        }
        // Opening the gate and then waiting for the put-off work makes sure the repair has run
        // before the row is read.
        gate->Open();
        VaultCheck::WaitForPutOff();
        // For example, "a period repaired, another saved": the stored 46 / "soon" is overtaken by
        // the saved 335 / 6, so the repair leaves 335 / 6 and does not bring back 46 or period 3.
        EXPECT_EQ(Stored("PANELCOUNT"), c.Mode);
        EXPECT_EQ(Stored("SPLASHTIMER"), c.Period);
    }
}

// Invalid layout 12 and periods -1 and 7 are refused by both store functions, and the row keeps 33
// / 3. A valid StoreSplashTimer changes the period and leaves the layout alone.
TEST_F(SettingsTest, NothingIsStoredOrLoadedWithoutAValidChoiceOrRow)
{
    TCurrentSettings bad;
    bad.CountMode = TIqueCountMode(12);
    bad.SplashTimer = 2;
    QString error;
    EXPECT_FALSE(ChallengeSettings::StoreUserSplashScreenSettings(DM.UserDB(), bad, &error));
    ChallengeSettings::SetCountMode(bad, iqm4x4);
    for (int period : {-1, 7}) {
        bad.SplashTimer = period;
        EXPECT_FALSE(ChallengeSettings::StoreUserSplashScreenSettings(DM.UserDB(), bad, &error));
        EXPECT_FALSE(ChallengeSettings::StoreSplashTimer(DM.UserDB(), period, &error));
    }
    EXPECT_EQ(Stored("PANELCOUNT"), 33);
    EXPECT_EQ(Stored("SPLASHTIMER"), 3);

    ASSERT_TRUE(ChallengeSettings::StoreSplashTimer(DM.UserDB(), 6, &error));
    EXPECT_EQ(Stored("SPLASHTIMER"), 6);
    EXPECT_EQ(Stored("PANELCOUNT"), 33);

    DM.UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    TCurrentSettings kept;
    ChallengeSettings::SetCountMode(kept, iqm4x6);
    kept.SplashTimer = 5;
    EXPECT_FALSE(ChallengeSettings::LoadUserSplashScreenSettings(DM.UserDB(), kept));
    EXPECT_EQ(kept.CountMode, iqm4x6);
    EXPECT_EQ(kept.SplashTimer, 5);
    // With no row to write into, the store fails and fills in the error text.
    EXPECT_FALSE(ChallengeSettings::StoreUserSplashScreenSettings(DM.UserDB(), kept, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SettingsTest, WindowModelStoresWhatItShows)
{
    TCurrentSettings current;
    ChallengeSettings::SetCountMode(current, iqm3x3);
    current.SplashTimer = 3;
    TFaceChallengeModel model;
    // Tiles are indexed None 0, 3x3 1, 4x4 2, 4x6 3, 3x3x5 4, so a 3x3 in force colours tile 1.
    model.UpdateUserSplashScreen(current);
    EXPECT_EQ(model.BGRectColors[1], TileChosenColor);
    EXPECT_EQ(model.ChosenMode(), iqm3x3);

    model.ChangeBGRectangle(iqm4x6);
    model.PeriodIndex = 5; // "10 m"
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model.BGRectColors[size_t(i)], i == 3 ? TileChosenColor : TilePlainColor);
    QString error;
    // The model stores its chosen tile with PeriodIndex and, on success, copies them into current,
    // so 4x6 also sets three faces.
    ASSERT_TRUE(model.StoreUserSplashScreenSettings(DM.UserDB(), current, &error));
    EXPECT_EQ(Stored("PANELCOUNT"), 46);
    EXPECT_EQ(Stored("SPLASHTIMER"), 5);
    EXPECT_EQ(current.CountMode, iqm4x6);
    EXPECT_EQ(current.UserImageCount, 3);

    // nothing chosen: no challenge
    model.ChangeBGRectangle(TIqueCountMode(12));
    EXPECT_EQ(model.ChosenMode(), iqmNone);
    ASSERT_TRUE(model.StoreUserSplashScreenSettings(DM.UserDB(), current, &error));
    EXPECT_EQ(Stored("PANELCOUNT"), 0);
    EXPECT_EQ(current.UserImageCount, 0);

    // a failing store leaves what is in force as it was
    DM.UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    model.ChangeBGRectangle(iqm4x4);
    // Without a row the store fails, and current keeps the None from the store before.
    EXPECT_FALSE(model.StoreUserSplashScreenSettings(DM.UserDB(), current, &error));
    EXPECT_EQ(current.CountMode, iqmNone);
}

// Only a None that turns the challenge in force off is asked, once.
TEST(FaceChallengeModelTest, AsksBeforeTurningTheChallengeOff)
{
    // A question is expected only when None is clicked, a challenge is in force and the tile shown
    // is not None already. After ConfirmOff nothing asks again.
    const struct {
        TIqueCountMode inForce;
        TIqueCountMode shown; // the tile chosen on screen before the click
        TIqueCountMode clicked;
        bool asks;
    } cases[] = {
        {iqm3x3, iqm3x3, iqmNone, true},      {iqm4x6, iqm4x4, iqmNone, true},
        {iqm3x3x5, iqm3x3x5, iqmNone, true},  {iqm3x3, iqmNone, iqmNone, false},
        {iqmNone, iqm3x3, iqmNone, false},    {iqm3x3, iqm3x3, iqm4x4, false},
        {iqmNone, iqmNone, iqm4x6, false},
    };
    for (const auto& c : cases) {
        TCurrentSettings current;
        ChallengeSettings::SetCountMode(current, c.inForce);
        current.SplashTimer = 3;
        TFaceChallengeModel model;
        model.UpdateUserSplashScreen(current);
        model.ChangeBGRectangle(c.shown);
        EXPECT_EQ(model.AsksBeforeChoosing(c.clicked), c.asks) << int(c.inForce) << " " << int(c.shown);
        model.ConfirmOff();
        EXPECT_FALSE(model.AsksBeforeChoosing(c.clicked)) << "asked once";
    }
}

// A destination's None is asked when it turns the destination's challenge off.
TEST(IqueModeTest, PickerAsksBeforeTurningTheChallengeOff)
{
    // Tile 0 is None. It asks for destination modes that carry a layout, and not for imDef or
    // im45. Other tiles never ask.
    const struct {
        TIqueMode given;
        int tile;
        bool asks;
    } cases[] = {
        {im33New, 0, true}, {im44, 0, true}, {im46, 0, true}, {im335, 0, true},
        {imDef, 0, false},  {im45, 0, false}, {im44, 1, false}, {im44, 3, false},
    };
    for (const auto& c : cases) {
        TIqueModePicker picker;
        picker.SetMode(c.given);
        EXPECT_EQ(picker.AsksBeforeTile(c.tile), c.asks) << int(c.given) << " tile " << c.tile;
    }
    TIqueModePicker picker;
    picker.SetMode(im44);
    // Clicking a tile does not ask by itself, so None is chosen without a question. After moving
    // back to tile 2, None asks again until ConfirmOff.
    picker.ClickTile(0);
    EXPECT_FALSE(picker.AsksBeforeTile(0)) << "None is chosen already";
    picker.ClickTile(2);
    EXPECT_TRUE(picker.AsksBeforeTile(0)) << "the destination still has its challenge";
    picker.ConfirmOff();
    EXPECT_FALSE(picker.AsksBeforeTile(0));
}

TEST(IqueModeTest, StoredOrdinalsAndTheirLayouts)
{
    const struct {
        int ordinal;
        TIqueMode mode;
        TIqueCountMode layout;
        int faces;
        const char* name;
    } cases[] = {
        {0, imDef, iqmNone, 0, "None"},   {1, im46, iqm4x6, 3, "4x6"},    {2, imDef, iqmNone, 0, "None"},
        {3, imDef, iqmNone, 0, "None"},   {4, im44, iqm4x4, 2, "4x4"},    {7, imDef, iqmNone, 0, "None"},
        {10, im33New, iqm3x3, 1, "3x3"},  {11, im335, iqm3x3x5, 1, "3x3x5"}, {12, imDef, iqmNone, 0, "None"},
        {-5, imDef, iqmNone, 0, "None"},
    };
    // Only ordinals 1, 4, 10 and 11 map to modes with a layout. The others, including negative
    // ones, read as imDef. ApplyToSettings then returns false and leaves s as it was, and it never
    // touches the period.
    for (const auto& c : cases) {
        const TIqueMode mode = IqueModes::FromOrdinal(c.ordinal);
        EXPECT_EQ(mode, c.mode) << c.ordinal;
        EXPECT_EQ(IqueModes::CountModeOf(mode), c.layout) << c.ordinal;
        EXPECT_EQ(IqueModes::EditorName(mode), QString::fromLatin1(c.name));
        TCurrentSettings s;
        s.SplashTimer = 4;
        ChallengeSettings::SetCountMode(s, iqm3x3);
        EXPECT_EQ(IqueModes::ApplyToSettings(mode, s), c.layout != iqmNone);
        if (c.layout != iqmNone) {
            EXPECT_EQ(s.CountMode, c.layout);
            EXPECT_EQ(s.UserImageCount, c.faces);
        }
        EXPECT_EQ(s.SplashTimer, 4);
    }
}

TEST(IqueModeTest, PickerTiles)
{
    TIqueModePicker picker;
    // A new picker starts at im45.
    EXPECT_EQ(picker.GetMode(), im45);
    picker.SetMode(im335); // no tile: all stay white
    for (QRgb c : picker.BGRectColors)
        EXPECT_EQ(c, TilePlainColor);
    EXPECT_EQ(picker.GetMode(), im335);
    picker.ClickTile(1);
    EXPECT_EQ(picker.GetMode(), im33New); // never im33
    EXPECT_EQ(picker.BGRectColors[1], TileChosenColor);
    picker.ClickTile(0);
    EXPECT_EQ(picker.GetMode(), imDef);
    picker.SetMode(im46);
    EXPECT_EQ(picker.BGRectColors[3], TileChosenColor);
    EXPECT_EQ(picker.BGRectColors[0], TilePlainColor);
    // For a mode outside the tiles, the colours shown before are kept.
    picker.SetMode(im99); // leaves the colours
    EXPECT_EQ(picker.BGRectColors[3], TileChosenColor);
}

TEST(LockPeriodTest, SevenPeriodsFrom15sTo15m)
{
    const int expected[] = {15000, 30000, 60000, 120000, 300000, 600000, 900000};
    ASSERT_EQ(ChallengeSettings::LockPeriodCaptions().size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ChallengeSettings::LockPeriodMs(i), expected[i]);
    // Indexes outside 0..6 give 0 ms, not a clamped period.
    EXPECT_EQ(ChallengeSettings::LockPeriodMs(-1), 0);
    EXPECT_EQ(ChallengeSettings::LockPeriodMs(7), 0);
}
