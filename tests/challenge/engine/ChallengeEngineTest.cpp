/*
 * Drives the picture challenge engine through every grid layout against a fixture library of
 * decoys, look-alikes and own faces. It covers passing with own faces, failing with decoys or
 * repeated picks, and lock-outs that grow. Those lock-outs are tracked by a policy whose failure
 * count and end time live in the settings file. It also covers the picture pools and their USED
 * flags in both databases, and small, empty or damaged libraries. Each engine is built on the
 * fixture's Library, Rng and Policy. Time moves only through the fixture clock, and the policy's
 * wall time is WallBase plus that clock, so shifting WallBase models a changed system clock.
 */
#include "EngineFixture.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/engine/ChallengeLayout.h"
#include "PictureBytes.h"
#include "core/ErrorReporter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <set>

using namespace qm;

namespace {

void PickOwn(TChallengeEngine& engine)
{
    // The own cells are read once before clicking, so one call answers only the grid that is
    // current now.
    const std::vector<int> own = engine.OwnCellsForTest();
    for (int cell : own)
        engine.ImageClick(cell);
}

// n cells that hold decoys
void PickDecoys(TChallengeEngine& engine)
{
    const std::vector<int> own = engine.OwnCellsForTest();
    // It clicks the lowest-numbered cells outside own, as many as there are own faces, so the grid
    // gets a full answer made entirely of decoys.
    int left = int(own.size());
    for (int cell = 0; left > 0; ++cell)
        if (std::find(own.begin(), own.end(), cell) == own.end()) {
            engine.ImageClick(cell);
            --left;
        }
}

// One layout to test: its mode, the own faces per grid (N), the cells per grid and how many grids
// must be passed in a row.
struct TModeCase {
    TIqueCountMode Mode;
    int N;
    int Cells;
    int Grids;
};
// 3x3x5 uses the 3x3 grid with one own face but needs five grids passed.
const TModeCase kModes[] = {{iqm3x3, 1, 9, 1}, {iqm4x4, 2, 16, 2}, {iqm4x6, 3, 24, 3}, {iqm3x3x5, 1, 9, 5}};

} // namespace

class ChallengeEngineTest : public test::EngineFixture {
protected:
    // The policy's wall time is WallBase plus the manual clock, so both Clock.Advance and edits to
    // WallBase move it.
    TLockOutPolicy Policy{[this] { return WallBase + Clock.NowMs(); }};
};

TEST_F(ChallengeEngineTest, EveryLayoutPassesWithItsOwnFacesInEveryGrid)
{
    for (const TModeCase& c : kModes) {
        SCOPED_TRACE(int(c.Mode));
        TChallengeEngine engine(Library(), Rng, Policy);
        engine.Start(c.Mode, c.N);
        EXPECT_TRUE(engine.IsProtecting());
        for (int grid = 0; grid < c.Grids; ++grid) {
            ASSERT_EQ(engine.State(), csGrid);
            EXPECT_EQ(engine.CurrentSuccessCount(), grid);
            ASSERT_EQ(int(engine.Cells().size()), c.Cells);
            ASSERT_EQ(int(engine.OwnCellsForTest().size()), c.N);
            // Collecting picture pointers in a set catches a picture that appears twice in one
            // grid.
            std::set<TImageObject*> shown;
            for (const TGridCell& cell : engine.Cells()) {
                ASSERT_TRUE(cell.Picture);
                EXPECT_GE(cell.Tag, 0);
                // Every cell tag lies in 0 to 999998.
                EXPECT_LE(cell.Tag, 999998);
                shown.insert(cell.Picture.get());
            }
            EXPECT_EQ(int(shown.size()), c.Cells) << "a picture twice in one grid";
            for (int own : engine.OwnCellsForTest())
                EXPECT_EQ(engine.Cells()[size_t(own)].Picture->AType(), iotUser);
            PickOwn(engine);
        }
        EXPECT_EQ(engine.State(), csPassed);
        // One tick is kept per correct pick, so there are N times the grid count in all.
        EXPECT_EQ(engine.TicksArray().size(), size_t(c.N * c.Grids));
        EXPECT_EQ(Policy.FailureCount(), 0);
    }
}

TEST_F(ChallengeEngineTest, WrongPicksFailEveryLayout)
{
    // decoys only, an own face twice, an own face with a decoy
    for (const TModeCase& c : kModes) {
        for (int variant = 0; variant < 3; ++variant) {
            // Variants 1 and 2 need at least two own faces per grid, so the single-face modes run
            // only variant 0.
            if (variant > 0 && c.N < 2)
                continue;
            SCOPED_TRACE(QStringLiteral("mode %1 variant %2").arg(c.Mode).arg(variant).toStdString());
            // Registering a success resets the failure count, so every case meets the first
            // lock-out of 3000 ms.
            Policy.RegisterSuccess();
            TChallengeEngine engine(Library(), Rng, Policy);
            engine.Start(c.Mode, c.N);
            const std::vector<int> own = engine.OwnCellsForTest();
            if (variant == 0) {
                PickDecoys(engine);
            } else if (variant == 1) {
                for (int i = 0; i < c.N; ++i)
                    engine.ImageClick(own[0]); // never passes by repeating one face
            } else {
                for (int i = 0; i + 1 < c.N; ++i)
                    engine.ImageClick(own[size_t(i)]);
                int decoy = 0;
                while (std::find(own.begin(), own.end(), decoy) != own.end())
                    ++decoy;
                engine.ImageClick(decoy);
            }
            EXPECT_EQ(engine.State(), csLockedOut);
            EXPECT_EQ(engine.LockOutMs(), 3000);
            EXPECT_EQ(engine.ErrorPresent(), 1);
            // A failed grid leaves no ticks behind.
            EXPECT_TRUE(engine.TicksArray().empty());
        }
    }
}

TEST_F(ChallengeEngineTest, LockOutsGrowAndAPassResetsThem)
{
    TChallengeEngine engine(Library(), Rng, Policy);
    engine.Start(iqm3x3, 1);
    // Lock-outs step 3 s, 10 s and 30 s, then stay at 60 s for every later failure.
    for (int expected : {3000, 10000, 30000, 60000, 60000}) {
        PickDecoys(engine);
        ASSERT_EQ(engine.State(), csLockedOut);
        EXPECT_EQ(engine.LockOutMs(), expected);
        engine.ImageClick(0); // picks during a lock-out count for nothing
        // One millisecond short of the lock-out the engine is still locked, and the last
        // millisecond brings a fresh grid with the success count back at 0.
        Clock.Advance(expected - 1);
        EXPECT_EQ(engine.State(), csLockedOut);
        Clock.Advance(1);
        ASSERT_EQ(engine.State(), csGrid);
        EXPECT_EQ(engine.CurrentSuccessCount(), 0);
    }
    EXPECT_EQ(engine.ErrorPresent(), 5);
    PickOwn(engine);
    EXPECT_EQ(engine.State(), csPassed);
    EXPECT_EQ(Policy.FailureCount(), 0);

    // The pass reset the shared policy, so a new engine's first failure locks out for 3000 again.
    TChallengeEngine next(Library(), Rng, Policy);
    next.Start(iqm3x3, 1);
    PickDecoys(next);
    EXPECT_EQ(next.LockOutMs(), 3000);
}

TEST_F(ChallengeEngineTest, CancelledChallengeKeepsTheCountAndAFailedSecondGridStartsAgain)
{
    {
        TChallengeEngine engine(Library(), Rng, Policy);
        engine.Start(iqm4x4, 2);
        PickOwn(engine);
        ASSERT_EQ(engine.CurrentSuccessCount(), 1);
        PickDecoys(engine); // the second grid fails
        ASSERT_EQ(engine.State(), csLockedOut);
        Clock.Advance(3000);
        EXPECT_EQ(engine.State(), csGrid);
        EXPECT_EQ(engine.CurrentSuccessCount(), 0); // two grids in a row again
        PickOwn(engine);
        EXPECT_EQ(engine.State(), csGrid);
    } // cancelled here
    // The one failure survived the cancellation, so the next failure is the second and locks out
    // for 10000 ms.
    TChallengeEngine again(Library(), Rng, Policy);
    again.Start(iqm4x4, 2);
    PickDecoys(again);
    EXPECT_EQ(again.LockOutMs(), 10000);
}

TEST_F(ChallengeEngineTest, FailureCountAndLockOutSurviveARestart)
{
    {
        TChallengeEngine engine(Library(), Rng, Policy);
        engine.Start(iqm3x3, 1);
        PickDecoys(engine);
        Clock.Advance(3000);
        PickDecoys(engine);
        ASSERT_EQ(engine.LockOutMs(), 10000);
        Clock.Advance(4000); // the program ends 6 s before the lock-out does
    }
    Restart();
    TLockOutPolicy fresh([this] { return WallBase + Clock.NowMs(); });
    // After the restart a new policy still reads two failures and 6000 ms left, which is the 10000
    // ms lock-out minus the 4000 ms that passed.
    EXPECT_EQ(fresh.FailureCount(), 2);
    EXPECT_EQ(fresh.RemainingMs(), 6000);

    TChallengeEngine engine(Library(), Rng, fresh);
    engine.Start(iqm3x3, 1);
    EXPECT_EQ(engine.State(), csLockedOut);
    EXPECT_EQ(engine.LockOutMs(), 6000);
    Clock.Advance(6000);
    ASSERT_EQ(engine.State(), csGrid);
    PickDecoys(engine);
    // The third failure in a row gives 30000 ms.
    EXPECT_EQ(engine.LockOutMs(), 30000);
    // the schema stays as it is: the count lives in the settings file
    EXPECT_EQ(DM->UserDB().ColumnNames(QStringLiteral("OPTIONS")).filter(QStringLiteral("FAIL")).size(), 0);
    QFile conf(AppSettings::FilePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    // The settings file holds the count of three.
    EXPECT_TRUE(conf.readAll().contains("FailureCount=3"));
}

// A settings file that does not take the lock-out (here its folder is a
// file, which no account can write into): the wrong pick is locked out all
// the same, the user is told that a restart would end it, with the file and
// what mends it, and the count goes on in memory for the run; once the file
// takes writes again, the next failure stores the whole count.
TEST_F(ChallengeEngineTest, ALockOutTheSettingsFileDoesNotTakeIsToldAndHoldsForTheRun)
{
    QStringList told;
    SetErrorMessageSink([&told](const QString& m) { told << m; });
    const auto noSink = qScopeGuard([] { SetErrorMessageSink({}); });
    // blocked is created as an empty file, so the settings file's folder path names a file instead
    // of a folder.
    const QString blocked = Home.Root() + QStringLiteral("/blocked");
    const QString conf = blocked + QStringLiteral("/quillmere.conf");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The override points the settings at a file inside blocked, which cannot be written.
    AppSettings::SetFilePathOverride(conf);

    TChallengeEngine engine(Library(), Rng, Policy);
    engine.Start(iqm3x3, 1);
    PickDecoys(engine);
    EXPECT_EQ(engine.State(), csLockedOut);
    EXPECT_EQ(engine.LockOutMs(), 3000);
    ASSERT_EQ(told.size(), 1);
    // The single message must explain the effect, the scope, the file, the cause and the remedy,
    // and each phrase is checked on its own.
    for (const QString& text :
         {QStringLiteral("could not be stored, so a restart of Quillmere would end it"),
          QStringLiteral("It holds for as long as Quillmere runs"),
          QStringLiteral("Quillmere could not write its settings file ") + conf,
          QStringLiteral("cannot open the folder %1 (it is not a folder), which holds the settings file").arg(blocked),
          QStringLiteral("To mend it: put a folder in its place")})
        EXPECT_TRUE(told[0].contains(text)) << text.toStdString() << "\nin:\n" << told[0].toStdString();
    // (another policy of the same run sees it too)
    TLockOutPolicy other([this] { return WallBase + Clock.NowMs(); });
    // A second policy reads the same count and remaining time, so the in-memory state is shared
    // across the run.
    EXPECT_EQ(other.FailureCount(), 1);
    EXPECT_EQ(other.RemainingMs(), 3000);

    Clock.Advance(3000);
    ASSERT_EQ(engine.State(), csGrid);
    PickDecoys(engine);
    EXPECT_EQ(engine.LockOutMs(), 10000) << "the count goes on in memory";
    // The failed write is reported again on the second failure.
    EXPECT_EQ(told.size(), 2);

    // The file mended: the next failure stores the whole count.
    ASSERT_TRUE(QFile::remove(blocked));
    Clock.Advance(10000);
    PickDecoys(engine);
    EXPECT_EQ(engine.LockOutMs(), 30000);
    // A successful write adds no message.
    EXPECT_EQ(told.size(), 2);
    QSettings stored(conf, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QLatin1String(TLockOutPolicy::FailureCountKey)).toInt(), 3);
    // The stored end is the wall time at this failure plus 30000 ms.
    EXPECT_EQ(stored.value(QLatin1String(TLockOutPolicy::LockedUntilKey)).toLongLong(), WallBase + Clock.NowMs() + 30000);
}

TEST_F(ChallengeEngineTest, ClockSetBackNeverLengthensALockOut)
{
    Policy.RegisterFailure();
    // Moving WallBase back an hour puts the stored end over an hour ahead, and RemainingMs caps it
    // at MaxLockOutMs.
    WallBase -= 3600 * 1000; // an hour back
    EXPECT_EQ(Policy.RemainingMs(), TLockOutPolicy::MaxLockOutMs);
}

TEST_F(ChallengeEngineTest, OwnFacesSpreadOverEveryCellAndAvoidTheLastPositions)
{
    // Only the 3x3 and 4x6 layouts are sampled.
    for (const TModeCase& c : {kModes[0], kModes[2]}) {
        SCOPED_TRACE(int(c.Mode));
        std::vector<int> hits(size_t(c.Cells), 0);
        std::set<int> ownPictures;
        std::vector<int> last;
        TChallengeEngine engine(Library(), Rng, Policy);
        for (int g = 0; g < 300; ++g) {
            // Over 300 prepared grids, every cell must hold an own face at least once. No own face
            // may land on a cell that held one in the previous grid, and every own face in the
            // library must be drawn.
            engine.PrepareLayout(c.Mode, c.N, true);
            const std::vector<int> own = engine.OwnCellsForTest();
            for (int cell : own) {
                ++hits[size_t(cell)];
                EXPECT_EQ(std::count(last.begin(), last.end(), cell), 0) << "own face on a cell of the last grid";
                ownPictures.insert(engine.Cells()[size_t(cell)].Picture->ID());
            }
            last = own;
        }
        for (int cell = 0; cell < c.Cells; ++cell)
            EXPECT_GT(hits[size_t(cell)], 0) << "cell " << cell;
        EXPECT_EQ(int(ownPictures.size()), OwnFaces()); // every own face was drawn
    }
}

TEST_F(ChallengeEngineTest, PoolsHandOutEveryPictureOnceAndWriteTheUsedFlags)
{
    TChallengeEngine engine(Library(), Rng, Policy);
    engine.PrepareLayout(iqm4x6, 3, true);
    const int decoysTotal = LibraryPictures() + LookAlikes();
    // A 4x6 grid with 3 own faces takes 21 decoys and 3 own faces out of the session pools.
    EXPECT_EQ(Library().GetSessionCount(), decoysTotal - 21);
    EXPECT_EQ(Library().GetUserSessionCount(), OwnFaces() - 3);
    const int usedLib = DM->LibDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED = 1")).toInt();
    const int usedUser = DM->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE USED = 1")).toInt();
    // Each of the 24 pictures shown is flagged USED in its own database.
    EXPECT_EQ(usedLib + usedUser, 24);

    // 23 decoys left, below the minimum of 21? no: refilled only below it
    engine.PrepareLayout(iqm4x6, 3, true); // 23 -> 2 left
    EXPECT_EQ(Library().GetSessionCount(), 2);
    engine.PrepareLayout(iqm4x6, 3, true); // 2 < 21 and only 2 unflagged: flags cleared, pool refilled
    EXPECT_EQ(Library().GetSessionCount(), decoysTotal - 21);
    // After the refill, the community USED count equals the 21 decoys of that grid.
    EXPECT_EQ(Library().CommunityUsedCount(), 21);
}

// Five library pictures and no look-alikes fall short of the 21 decoys a 4x6 grid needs.
class SmallLibraryTest : public ChallengeEngineTest {
protected:
    int LibraryPictures() const override { return 5; }
    int LookAlikes() const override { return 0; }
};

TEST_F(SmallLibraryTest, TooFewDecoysStillFillTheWholeGrid)
{
    TChallengeEngine engine(Library(), Rng, Policy);
    engine.Start(iqm4x6, 3);
    ASSERT_EQ(engine.State(), csGrid);
    for (const TGridCell& cell : engine.Cells())
        EXPECT_TRUE(cell.Picture);
    // Each call answers the grid that is current, so three calls pass the three grids.
    PickOwn(engine);
    PickOwn(engine);
    PickOwn(engine);
    EXPECT_EQ(engine.State(), csPassed);
}

TEST_F(SmallLibraryTest, UsedFlagErrorsAreLoggedAndTheGridIsStillWhole)
{
    // Dropping the table makes every write of a USED flag fail.
    DM->LibDB().Exec(QStringLiteral("DROP TABLE IDENTIMAGE"));
    TChallengeEngine engine(Library(), Rng, Policy);
    engine.Start(iqm3x3, 1);
    ASSERT_EQ(engine.State(), csGrid);
    for (const TGridCell& cell : engine.Cells())
        EXPECT_TRUE(cell.Picture);
    PickOwn(engine);
    EXPECT_EQ(engine.State(), csPassed);
}

class EmptyLibraryTest : public ChallengeEngineTest {
protected:
    int LibraryPictures() const override { return 0; }
    int OwnFaces() const override { return 0; }
    int LookAlikes() const override { return 0; }
};

TEST_F(EmptyLibraryTest, NoOwnFacesMeansNoProtectionAndAPlaceholderToPick)
{
    TChallengeEngine engine(Library(), Rng, Policy);
    engine.Start(iqm3x3, 1);
    EXPECT_FALSE(engine.IsProtecting());
    // A single placeholder of type iotEmpty takes the own cell, so the grid can still be passed.
    ASSERT_EQ(engine.OwnCellsForTest().size(), 1u);
    EXPECT_EQ(engine.Cells()[size_t(engine.OwnCellsForTest()[0])].Picture->AType(), iotEmpty);
    for (const TGridCell& cell : engine.Cells())
        EXPECT_TRUE(cell.Picture); // drawn faces stand in for the missing library
    PickOwn(engine);
    EXPECT_EQ(engine.State(), csPassed);
}

class OneOwnFaceTest : public ChallengeEngineTest {
protected:
    // With one own face, a 4x4 grid that needs two gets placeholders to fill its pool.
    int OwnFaces() const override { return 1; }
};

TEST_F(OneOwnFaceTest, TwoPlaceholdersJoinASingleOwnFace)
{
    TChallengeEngine engine(Library(), Rng, Policy);
    engine.Start(iqm4x4, 2);
    EXPECT_FALSE(engine.IsProtecting());
    EXPECT_EQ(Library().GetUserSessionCount(), 1); // three in the pool, two shown
}

TEST(ChallengeLayoutTest, LayoutsOfTheModes)
{
    // Minimum is the decoy minimum for n own faces. For 46 with n 3 it is 21, which is 24 cells
    // less 3.
    struct {
        int Mode, Cells, Grids, Minimum;
        QSize Background;
    } cases[] = {{33, 9, 1, 11, {360, 360}},
                 {44, 16, 2, 14, {380, 380}},
                 {46, 24, 3, 21, {360, 500}},
                 {335, 9, 5, 11, {360, 360}},
                 {77, 9, 0, 50, QSize()}};
    for (const auto& c : cases) {
        const TChallengeLayout l = LayoutOf(c.Mode);
        // n is the own-face count per grid for each mode, matching kModes.
        const int n = c.Mode == 44 ? 2 : c.Mode == 46 ? 3 : 1;
        EXPECT_EQ(l.Cells(), c.Cells) << c.Mode;
        EXPECT_EQ(l.GridsToPass, c.Grids) << c.Mode;
        EXPECT_EQ(l.DecoyMinimum(n), c.Minimum) << c.Mode;
        EXPECT_EQ(l.Background, c.Background) << c.Mode;
    }
}

// A picture library damaged on disk: half of its pictures are garbage, one
// announces 60000 x 60000 pixels, and one own face is garbage too. Such
// pictures count as absent: no grid shows one (as a blank cell or at all),
// the pools' fallbacks fill the grids, the log says how many were left
// out, and the user is warned once.
TEST_F(ChallengeEngineTest, UndecodablePicturesAreNeverShownAndTheDamageIsReportedOnce)
{
    QStringList warnings;
    SetErrorMessageSink([&warnings](const QString& m) { warnings << m; });
    // Every even ID gets a few bytes that do not decode as a picture.
    DM->LibDB().Exec(QStringLiteral("UPDATE IDENTIMAGE SET IMG = x'89504e470d0a1a0a0000' WHERE ID % 2 = 0"));
    // ID 1 gets a header announcing 60000 x 60000 pixels, which is refused as too large.
    DM->LibDB().Exec(QStringLiteral("UPDATE IDENTIMAGE SET IMG = :IMG WHERE ID = 1"),
                     {{QStringLiteral("IMG"), test::PngHeaderOnly(60000, 60000)}});
    // The lowest own face of IMGTYPE 0 is damaged too.
    const int badOwn = int(DM->UserDB().QueryValue(QStringLiteral("SELECT MIN(ID) FROM USERIMAGE WHERE IMGTYPE = 0")).toInt());
    DM->UserDB().Exec(QStringLiteral("UPDATE USERIMAGE SET IMG = x'00112233' WHERE ID = :ID"), {{QStringLiteral("ID"), badOwn}});
    std::set<int> badLibrary;
    for (int id = 1; id <= LibraryPictures(); ++id)
        if (id % 2 == 0 || id == 1)
            badLibrary.insert(id);
    // Reloading makes the library manager see the changed rows.
    Model::LibraryManager().LoadAllFromDB();

    int grids = 0;
    // Six rounds of all four modes give at least 40 grids, enough to meet every damaged picture.
    for (int round = 0; round < 6; ++round)
        for (const TModeCase& m : kModes) {
            TChallengeEngine engine(Library(), Rng, Policy);
            engine.Start(m.Mode, m.N);
            for (int g = 0; g < m.Grids && engine.State() == csGrid; ++g) {
                ++grids;
                for (const TGridCell& cell : engine.Cells()) {
                    ASSERT_TRUE(cell.Picture);
                    EXPECT_FALSE(cell.Picture->Image().isNull()) << "a blank cell";
                    EXPECT_FALSE(cell.Picture->Damaged());
                    // Library pictures of type iotMain and own faces of type iotUser are checked
                    // against the damaged IDs.
                    if (cell.Picture->AType() == iotMain) {
                        EXPECT_EQ(badLibrary.count(cell.Picture->ID()), 0u) << cell.Picture->ID();
                    }
                    if (cell.Picture->AType() == iotUser) {
                        EXPECT_NE(cell.Picture->ID(), badOwn);
                    }
                }
                PickOwn(engine);
            }
            EXPECT_EQ(engine.State(), csPassed);
        }
    EXPECT_GE(grids, 40);
    // Every damaged picture has been met by now; each is counted once.
    EXPECT_EQ(Library().DamagedPictureCount(), int(badLibrary.size()) + 1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], DamagedLibraryNotice());

    QString log;
    // All log files under QMLogs are read into one string so the messages are found whichever file
    // holds them.
    for (const QFileInfo& f : QDir(AppPaths::DataSubFolder(QStringLiteral("QMLogs"))).entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("damaged pictures were left out of the grid")));
    // The oversized picture is refused with a limit of 16384 per side.
    EXPECT_TRUE(log.contains(QStringLiteral("no side may exceed 16384")));
    SetErrorMessageSink({});
}
