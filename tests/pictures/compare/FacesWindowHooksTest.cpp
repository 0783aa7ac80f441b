/*
 * Tests the links between the duplicate finder and the faces window by driving a TCompareForm
 * through the fixture's Prepared and Searched helpers, then reading the faces window's count
 * labels and grids. The fixture answers every TBaseMainForm::Ask prompt with mrNo. It builds the
 * faces window only on demand through a TFacesWindowService. On teardown it clears the import-page
 * hook, deletes the window and drops the service, in that order, before the base teardown runs.
 * Import-page reloads are counted through SetImportPageReload with a lambda that captures a local
 * counter.
 */
#include "CompareFixture.h"
#include "core/ui/ModalResults.h"
#include "core/ui/TopBar.h"
#include "pictures/compare/CompareForm.h"
#include "pictures/compare/CompareWindow.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FaceGridModel.h"
#include "pictures/faces/FaceGridView.h"
#include "pictures/faces/FacesWindowService.h"

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;

// The duplicate finder and the faces window: a delete reloads the window's
// grid of that kind, its counts and the import page; the finder opens over
// the faces window and gives it back.
class FacesWindowHooksTest : public test::CompareFixture {
protected:
    void SetUp() override
    {
        CompareFixture::SetUp();
        Model::LibraryManager().LoadUserSplashScreenSettings();
        // Replacing Ask with a fixed answer keeps any confirmation the forms raise from waiting on
        // a user.
        TBaseMainForm::Ask = [](QWidget*, const QString&) { return int(mrNo); };
    }
    void TearDown() override
    {
        // Tests install hooks that capture their own local counters by reference. Clearing the
        // hook first keeps a later reload from touching a counter that no longer exists.
        SetImportPageReload(nullptr);
        delete BaseMainForm.data();
        Service.reset();
        CompareFixture::TearDown();
    }
    TBaseMainForm& FacesWindow()
    {
        // The service is made on first use, so tests that never call this run with no faces window
        // at all.
        if (!Service)
            Service = std::make_unique<TFacesWindowService>();
        return TFacesWindowService::Window();
    }
    static QSet<int> GridIDs(TFaceGridView* grid)
    {
        QSet<int> ids;
        const TFaceGridModel& model = grid->Model();
        // Walks every cell of the grid model and skips empty ones, giving the set of face IDs
        // currently shown.
        for (int row = 0; row < model.Rows(); ++row)
            for (int column = 0; column < model.Columns(); ++column)
                if (TImageObject* face = model.FaceAt(column, row))
                    ids.insert(face->ID());
        return ids;
    }
    std::unique_ptr<TFacesWindowService> Service;
};

TEST_F(FacesWindowHooksTest, ADeleteReloadsTheGridOfItsKindTheCountsAndTheImportPage)
{
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(AddFace(0, test::Distinct(i == 2 ? 0 : i)));
    for (int i = 0; i < 2; ++i)
        ids.push_back(AddFace(1, test::Distinct(7)));
    Lib().LoadAllFromDB();
    TBaseMainForm& faces = FacesWindow();
    faces.PrepareAddTab();
    EXPECT_EQ(faces.PersonalCountLabel()->text(), QStringLiteral("3"));
    ASSERT_TRUE(GridIDs(faces.PersonalGrid()).contains(ids[2]));
    int importReloads = 0;
    SetImportPageReload([&importReloads] { ++importReloads; });

    TCompareForm form(Lib());
    form.show();
    Prepared(form.Model());
    Searched(form.Model());
    // Founded is the later index of the pair, so 2 means faces 0 and 2 are shown.
    ASSERT_EQ(form.Model().Founded(), 2);
    // The right side, ids[2], is flagged. Searching on deletes it, and the personal count, grid
    // and import page reload once.
    form.DeleteRectange2Click();
    Searched(form.Model());
    EXPECT_EQ(faces.PersonalCountLabel()->text(), QStringLiteral("2"));
    EXPECT_FALSE(GridIDs(faces.PersonalGrid()).contains(ids[2]));
    EXPECT_EQ(importReloads, 1);
    ASSERT_EQ(form.Model().State(), cmsPairShown); // the two LookALikes
    // The left LookALike, ids[3], is flagged, and closing with mrCancel still carries out the
    // delete. The community grid is left with ids[4], and the import page has reloaded twice.
    form.DeleteRectange1Click();
    form.done(mrCancel);
    EXPECT_EQ(faces.CommunityCountLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(GridIDs(faces.CommunityGrid()), QSet<int>{ids[4]});
    EXPECT_EQ(importReloads, 2);
}

TEST_F(FacesWindowHooksTest, WithoutTheFacesWindowADeleteReloadsNothing)
{
    AddFace(0, test::Distinct(1));
    AddFace(0, test::Distinct(1));
    // Two copies of one picture, and no faces window is ever created in this test.
    LoadLists();
    int importReloads = 0;
    SetImportPageReload([&importReloads] { ++importReloads; });
    TCompareForm form(Lib());
    form.show();
    Prepared(form.Model());
    Searched(form.Model());
    form.DeleteRectange1Click();
    form.done(mrCancel);
    // The delete still removes one of the two rows, but with no faces window the import hook is
    // never called.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 1);
    EXPECT_EQ(importReloads, 0);
}

TEST_F(FacesWindowHooksTest, TheFinderOpensOverTheFacesWindowAndGivesItBack)
{
    AddFace(0, test::Distinct(1));
    Lib().LoadAllFromDB();
    TBaseMainForm& faces = FacesWindow();
    faces.show();
    bool finderSeen = false;
    bool openerHidden = false;
    // The zero-delay timer fires once ShowCompareForm is inside its modal run. It finds the
    // visible finder and advances the clock 200 ms so the opener hides. It records whether the
    // opener is hidden, then presses the finder's back arrow to close it.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* finder = qobject_cast<TCompareForm*>(w); finder && finder->isVisible()) {
                finderSeen = true;
                Clock.Advance(200); // the opener's hide
                openerHidden = !faces.isVisible();
                emit finder->TopBar()->NavLeft()->Clicked();
            }
    });
    EXPECT_EQ(ShowCompareForm(&faces), int(mrCancel));
    EXPECT_TRUE(finderSeen);
    EXPECT_TRUE(openerHidden);
    // After the finder returns mrCancel, the faces window is shown again, and no TCompareForm is
    // left among the top-level widgets.
    EXPECT_TRUE(faces.isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TCompareForm*>(w), nullptr); // freed
}
