/*
 * Drives the default challenge window end to end. Each test picks a count mode and runs
 * ShowDefaultIque through Run. While the window is up, the fixture's hook hands the TIqueForm to a
 * driver lambda, which clicks grid buttons found by object name and uses the engine's own-cell
 * list to tell right cells from wrong ones. Time moves only when a test advances the fixture's
 * manual clock. Results are read from the single callback outcome, the IQUEACT rows of the user
 * database, the lock-out failure count and saved screenshots. Subclasses change the fixture's face
 * counts to show the headings for missing or photographic own faces.
 */
#include "Screenshot.h"
#include "EngineFixture.h"
#include "challenge/afterunlock/AfterUnlockErrorForm.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/afterunlock/TextBlock.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/engine/LockOutPolicy.h"
#include "challenge/grid/ChallengeHeader.h"
#include "challenge/grid/GridCellButton.h"
#include "challenge/grid/IqueForm.h"
#include "challenge/stats/ChallengeStats.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QPainter>
#include <QTimer>

using namespace qm;

namespace {

// Looks up each button by its object name "Cell<n>" in whichever layout is visible now, so it has
// to be called after any grid change has swapped layouts. A missing layout or button is a fatal
// failure that returns from this helper only, and the calling driver goes on.
void ClickCells(TIqueForm* form, const std::vector<int>& cells)
{
    QWidget* layout = form->VisibleLayout();
    ASSERT_NE(layout, nullptr);
    for (int cell : cells) {
        auto* button = layout->findChild<TGridCellButton*>(QStringLiteral("Cell%1").arg(cell));
        ASSERT_NE(button, nullptr);
        button->click();
    }
}

// Clicks every cell the engine holds as right for the current grid, in the engine's order.
void ClickOwn(TIqueForm* form) { ClickCells(form, form->Engine()->OwnCellsForTest()); }

// Builds a wrong pick of the same size as the right one: it walks cells from 0 upward and keeps
// those not in the own list. For example, own cells {1, 4} give {0, 2}, and an empty own list
// gives no decoys.
std::vector<int> Decoys(TIqueForm* form)
{
    const std::vector<int> own = form->Engine()->OwnCellsForTest();
    std::vector<int> decoys;
    for (int cell = 0; int(decoys.size()) < int(own.size()); ++cell)
        if (std::find(own.begin(), own.end(), cell) == own.end())
            decoys.push_back(cell);
    return decoys;
}

// Reads the CNT counter of the IQUEACT row for one MODE value; the tests expect 0 where nothing
// was stored.
int IqueActCount(TMainDM& dm, int mode)
{
    return dm.UserDB()
        .QueryValue(QStringLiteral("SELECT CNT FROM IQUEACT WHERE MODE = :M"), {{QStringLiteral("M"), mode}})
        .toInt();
}
} // namespace

class DefaultIqueTest : public test::EngineFixture {
protected:
    // Clears the hook before the base teardown, so a driver holding this test's locals is not left
    // installed for the next window shown.
    void TearDown() override
    {
        OnIqueFormShown = nullptr;
        test::EngineFixture::TearDown();
    }
    // Runs ShowDefaultIque with the window driven by drive.
    std::optional<bool> Run(std::function<void(TIqueForm*)> drive)
    {
        OnIqueFormShown = std::move(drive);
        std::optional<bool> outcome;
        int calls = 0;
        // The callback writes locals by reference, so it has to be called before ShowDefaultIque
        // returns. calls catches a missing or doubled report, and outcome stays empty if no report
        // came.
        ShowDefaultIque([&](bool passed) {
            outcome = passed;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return outcome;
    }
};

TEST_F(DefaultIqueTest, ModeNoneReportsTrueAtOnceAndStoresNothing)
{
    // iqmNone skips the window: the driver must never run, the result is true at once, and the
    // cancel lock set here is cleared anyway.
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqmNone);
    Model::DisableCancelAction = true;
    bool shown = false;
    EXPECT_EQ(Run([&](TIqueForm*) { shown = true; }), true);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(Model::DisableCancelAction);
    for (int mode : {33, 44, 46, 335})
        EXPECT_EQ(IqueActCount(*DM, mode), 0);
}

TEST_F(DefaultIqueTest, PassedChallengeClosesWithOkAndCountsItsPicks)
{
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm4x4);
    Model::DisableCancelAction = true;
    const auto outcome = Run([&](TIqueForm* form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("IqueForm"));
        EXPECT_TRUE(form->isVisible());
        // The clock moves 1200 ms before the first grid is passed and 800 ms before the second;
        // the APFSUMM check below expects their sum, 2000.
        Clock.Advance(1200);
        ClickOwn(form); // 1.2 s, then 0 s
        Clock.Advance(800);
        ClickOwn(form);
        // Once the last grid is passed, the cancel lock is lifted and the OK timer runs with the
        // animation showing. The 30 ms step below lets that timer fire and close the window with
        // OK.
        EXPECT_FALSE(Model::DisableCancelAction);
        EXPECT_FALSE(form->AniIndicator()->isHidden());
        EXPECT_TRUE(form->OkTimer().IsActive());
        Clock.Advance(30);
    });
    EXPECT_EQ(outcome, true);
    // IqueForm reads null once the passed window is gone.
    EXPECT_TRUE(IqueForm.isNull());
    EXPECT_EQ(IqueActCount(*DM, 44), 1);
    EXPECT_EQ(DM->UserDB().QueryValue(QStringLiteral("SELECT FPC FROM IQUEACT WHERE MODE = 44")).toInt(), 4);
    EXPECT_EQ(DM->UserDB().QueryValue(QStringLiteral("SELECT APFSUMM FROM IQUEACT WHERE MODE = 44")).toInt(), 2000);
    EXPECT_TRUE(Model::LogList().contains(QStringLiteral("4x4")));
}

TEST_F(DefaultIqueTest, CancelObeysDisableCancelAction)
{
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm4x6);
    Model::DisableCancelAction = true;
    const auto outcome = Run([&](TIqueForm* form) {
        // With the lock set, the background click, reject and close are all ignored, so the window
        // stays up and its result stays mrNone.
        form->TopBGImageClick();
        form->reject();
        form->close();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->result(), mrNone);
        // Lifting the lock lets the later background click end the run with false.
        Model::DisableCancelAction = false;
        ClickOwn(form); // a passed grid of three, then cancel mid-challenge
        form->TopBGImageClick();
    });
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(IqueActCount(*DM, 46), 1); // the picks of the unfinished attempt count
}

TEST_F(DefaultIqueTest, LockOutScreenHidesTheGridAndCountsDown)
{
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm3x3);
    const auto outcome = Run([&](TIqueForm* form) {
        // A decoy pick is wrong, so the error form takes over and the grid hides. Its countdown
        // starts at 3 seconds and drops by one for each 1000 ms of clock.
        ClickCells(form, Decoys(form));
        ASSERT_FALSE(AfterUnlockErrorForm.isNull());
        EXPECT_TRUE(AfterUnlockErrorForm->isVisible());
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(AfterUnlockErrorForm->CountdownText(), QStringLiteral("Retry in 3 seconds"));
        Clock.Advance(1000);
        EXPECT_EQ(AfterUnlockErrorForm->CountdownText(), QStringLiteral("Retry in 2 seconds"));
        AfterUnlockErrorForm->close(); // refuses
        EXPECT_TRUE(AfterUnlockErrorForm->isVisible());
        // The remaining 2000 ms end the 3 s lock-out: the error form is destroyed and the grid
        // shows again, ready for the right picks.
        Clock.Advance(2000);
        EXPECT_TRUE(AfterUnlockErrorForm.isNull());
        EXPECT_TRUE(form->isVisible());
        ClickOwn(form);
        Clock.Advance(30);
    });
    EXPECT_EQ(outcome, true);
    // A pass after the lock-out resets the stored failure count.
    EXPECT_EQ(TLockOutPolicy().FailureCount(), 0);
}

TEST_F(DefaultIqueTest, ThankYouScreenComesBeforeOk)
{
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm3x3);
    // Asks for the thank-you screen and gives it empty splash content.
    Model::ShowAfterUnlockForm = true;
    Model::SplashContent() = {};
    bool sawThanks = false;
    const auto outcome = Run([&](TIqueForm* form) {
        // A zero-delay timer can only fire from a running event loop, so this runs while ClickOwn
        // is still blocked on the thank-you screen. It records whether Layout5 shows, starts the
        // slide and moves the clock 600 ms so the slide can finish.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* thanks = qobject_cast<TAfterUnlockForm*>(w); thanks && thanks->isVisible()) {
                    sawThanks = !thanks->Layout5()->isHidden();
                    thanks->StartSlide();
                    Clock.Advance(600);
                }
        });
        ClickOwn(form); // returns when the thank-you screen was slid away
        // Showing the thank-you screen clears the flag, so it appears once only.
        EXPECT_FALSE(Model::ShowAfterUnlockForm);
        Clock.Advance(30);
    });
    EXPECT_TRUE(sawThanks);
    EXPECT_EQ(outcome, true);
}

TEST_F(DefaultIqueTest, ScreenshotsOfEveryLayout)
{
    // PassFirst is the number of grids passed before the shot, so the later grids of multi-grid
    // modes get captured too.
    struct {
        TIqueCountMode Mode;
        int PassFirst;
        const char* Name;
    } shots[] = {{iqm3x3, 0, "IqueForm_3x3"},
                 {iqm4x4, 1, "IqueForm_4x4"},
                 {iqm4x6, 1, "IqueForm_4x6"},
                 {iqm3x3x5, 2, "IqueForm_3x3x5"}};
    for (const auto& s : shots) {
        ChallengeSettings::SetCountMode(Model::CurrentSettings, s.Mode);
        Run([&](TIqueForm* form) {
            for (int i = 0; i < s.PassFirst; ++i)
                ClickOwn(form);
            // In modes with several picks per grid, clicking one right cell leaves the grid open
            // while showing a picked cell.
            if (form->Engine()->CurrentSelectImgCount() > 1)
                ClickCells(form, {form->Engine()->OwnCellsForTest()[0]}); // a picked cell shows its mark
            EXPECT_FALSE(test::SaveScreenshot(form, QLatin1String(s.Name)).isEmpty());
            // Cancel closes only with the lock lifted, so the loop can go on to the next mode.
            Model::DisableCancelAction = false;
            form->TopBGImageClick();
        });
    }
}

// The fixture inserts no own faces, so the grid's right cells are placeholder cells.
class NoOwnFacesWindowTest : public DefaultIqueTest {
protected:
    int OwnFaces() const override { return 0; }
};

// Every line of the heading fits the width it is drawn in, at its font.
static void ExpectHeadingFits(const TChallengeHeader& header, bool compact)
{
    // Compact headings use title size 13 bold, with 44 taken from the width, and skip the subtitle
    // check. Full headings use size 20 with 20 taken off. For example, a 400 wide compact header
    // must fit its title in 356.
    const QFontMetricsF title(Theme::DesignFont(compact ? 13 : 20, true));
    const qreal titleWidth = compact ? header.width() - 44 : header.width() - 20;
    EXPECT_LE(title.horizontalAdvance(header.Title()), titleWidth) << header.Title().toStdString();
    if (compact)
        return;
    const QFontMetricsF sub(Theme::DesignFont(TChallengeHeader::SubtitleFontSize));
    // Each subtitle line is measured on its own, against the width less SubtitleMargin on both
    // sides.
    for (const QString& line : header.Subtitle().split(QLatin1Char('\n')))
        EXPECT_LE(sub.horizontalAdvance(line), header.width() - 2 * TChallengeHeader::SubtitleMargin) << line.toStdString();
}

// Without own faces the grid holds a + where an own face belongs, and the +
// is what opens it: the heading says so, and that a face there is a wrong
// pick; the + passes and a drawn face does not.
TEST_F(NoOwnFacesWindowTest, TheWindowSaysPlainlyThatTheVaultIsNotProtectedAndWhatOpensIt)
{
    const struct {
        TIqueCountMode Mode;
        const char* Shot;
        bool Compact;
    } cases[] = {{iqm3x3, "IqueForm_not_protected", false},
                 {iqm4x4, "IqueForm_not_protected_4x4", false},
                 {iqm4x6, "IqueForm_not_protected_4x6", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shot);
        ChallengeSettings::SetCountMode(Model::CurrentSettings, c.Mode);
        Run([&](TIqueForm* form) {
            const TChallengeHeader& header = *form->Header();
            // Matching from "ot protected" accepts either a capital or a small N.
            EXPECT_EQ(header.Title().contains(QStringLiteral("ot protected")), true) << header.Title().toStdString();
            // Compact headings carry all their text in the title, so the word checks move to it.
            const QString words = c.Compact ? header.Title() : header.Subtitle();
            EXPECT_TRUE(words.contains(QStringLiteral("+"))) << words.toStdString();
            EXPECT_FALSE(words.contains(QStringLiteral("anyone"))) << words.toStdString();
            if (!c.Compact) {
                EXPECT_TRUE(words.contains(QStringLiteral("wrong pick"))) << words.toStdString();
                EXPECT_FALSE(words.contains(QStringLiteral(" 1 of your own faces"))) << words.toStdString();
            }
            ExpectHeadingFits(header, c.Compact);
            // the cells to pick are all + cells
            QWidget* layout = form->VisibleLayout();
            ASSERT_NE(layout, nullptr);
            // Every right cell of the shown grid must be a placeholder, since there is no own face
            // to draw there.
            for (int cell : form->Engine()->OwnCellsForTest()) {
                auto* button = layout->findChild<TGridCellButton*>(QStringLiteral("Cell%1").arg(cell));
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->IsPlaceholder()) << "cell " << cell;
            }
            EXPECT_FALSE(test::SaveScreenshot(form, QLatin1String(c.Shot)).isEmpty());
            form->TopBGImageClick();
        });
    }
    // a drawn face is a wrong pick; after the lock-out the + passes
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm3x3);
    // Here the decoys are drawn faces. Picking them counts one failure, 3000 ms end the lock-out,
    // and the placeholder cells then pass and reset the count.
    EXPECT_EQ(Run([&](TIqueForm* form) {
                  ClickCells(form, Decoys(form));
                  EXPECT_EQ(TLockOutPolicy().FailureCount(), 1);
                  ASSERT_FALSE(AfterUnlockErrorForm.isNull());
                  Clock.Advance(3000);
                  ASSERT_TRUE(AfterUnlockErrorForm.isNull());
                  ClickOwn(form);
                  Clock.Advance(30);
              }),
              true);
    EXPECT_EQ(TLockOutPolicy().FailureCount(), 0);
}

// Own faces that are photographs among the bundled drawn decoys: the
// heading says that they stand out and how to mend it, once the check made
// off the UI thread is in; a photograph among the look-alikes silences it.
class PhotographOwnFacesWindowTest : public DefaultIqueTest {
protected:
    // With no fixture faces of either kind, the only own faces are the photo cuts added in SetUp.
    int OwnFaces() const override { return 0; }
    int LookAlikes() const override { return 0; }
    void SetUp() override
    {
        DefaultIqueTest::SetUp();
        // The image is looked for in the build tree first, then in the source tree. A fatal
        // failure here ends SetUp, and the test body does not run.
        QImage photo(test::BinaryDir() + QStringLiteral("/fixtures/astronaut.png"));
        if (photo.isNull())
            photo = QImage(test::SourceDir() + QStringLiteral("/fixtures/astronaut.png"));
        ASSERT_FALSE(photo.isNull()) << "missing fixture astronaut.png";
        Photo = photo;
        // Adds twelve own faces as IMGTYPE 0, dated 45000 to 45011, each a different cut of the
        // photo. The library is then reloaded so the manager sees them.
        for (int i = 0; i < 12; ++i)
            InsertUserImage(0, 45000 + i, Cut(i));
        Model::LibraryManager().LoadAllFromDB();
    }
    QImage Cut(int i) const
    {
        // Takes a 240 by 240 window moved 4 px right and 3 px down per index, so cut 11 starts at
        // (164, 53).
        return Photo.copy(QRect(120 + 4 * i, 20 + 3 * i, 240, 240)).scaled(240, 240);
    }
    // The heading once the check of the grid shown is in.
    static bool KindWarningAfterTheCheck(TIqueForm* form)
    {
        // The check runs off the UI thread. Waiting on its watcher and then processing events lets
        // the finished notification reach the form before the flag is read. Without a watcher, the
        // flag is read as it stands.
        if (QFutureWatcher<bool>* check = form->KindCheck())
            check->waitForFinished();
        QCoreApplication::processEvents();
        return form->KindWarningShown();
    }
    QImage Photo;
};

TEST_F(PhotographOwnFacesWindowTest, TheHeadingSaysThatPhotographsStandOutAmongDrawings)
{
    // Both a full and a compact layout must show the note.
    for (TIqueCountMode mode : {iqm3x3, iqm4x6}) {
        ChallengeSettings::SetCountMode(Model::CurrentSettings, mode);
        Run([&](TIqueForm* form) {
            EXPECT_TRUE(KindWarningAfterTheCheck(form));
            EXPECT_TRUE(form->Header()->Title().contains(QStringLiteral("stand out"))) << form->Header()->Title().toStdString();
            if (mode == iqm3x3) {
                EXPECT_TRUE(form->Header()->Subtitle().contains(QStringLiteral("face pack")));
                EXPECT_TRUE(form->Header()->Subtitle().contains(QStringLiteral("INTERNET")));
            }
            EXPECT_FALSE(test::SaveScreenshot(form, mode == iqm3x3 ? QStringLiteral("IqueForm_photographs_stand_out")
                                                       : QStringLiteral("IqueForm_photographs_stand_out_4x6"))
                             .isEmpty());
            // the grid takes picks while and after the check: the own face passes
            Model::DisableCancelAction = false;
            form->TopBGImageClick();
        });
    }
}

TEST_F(PhotographOwnFacesWindowTest, APhotographAmongTheLookAlikesSilencesTheNote)
{
    // A photo cut stored as a look-alike (IMGTYPE 1, as the fixture uses) puts a photograph among
    // the decoys. Both loads are redone so the manager sees the new row.
    InsertUserImage(1, 46000, Photo.copy(QRect(0, 200, 240, 240)));
    Model::LibraryManager().LoadAllFromDB();
    Model::LibraryManager().LoadPersonalAndCommunityImagesFromDB();
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqm3x3);
    Run([&](TIqueForm* form) {
        EXPECT_FALSE(KindWarningAfterTheCheck(form));
        EXPECT_FALSE(form->Header()->Title().contains(QStringLiteral("stand out")));
        form->TopBGImageClick();
    });
}
