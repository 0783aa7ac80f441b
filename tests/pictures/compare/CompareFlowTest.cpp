/*
 * Tests the compare model (TCompareModel) through its states. Faces are stored as letter layouts,
 * where equal letters are identical pictures. Open starts the model and waits out the preparation
 * until Ready. Click presses the work button and waits until the search stops, either on a pair or
 * at the pass's end. Pairs are checked as (Index, Founded) array positions, with Familiar faces
 * placed before LookALikes. Rejected pairs are rows of USERIMAGELINKS. Sides flagged for deletion
 * go on the next work click or on CleanWork, and some tests add triggers that make deletes or link
 * inserts fail.
 */
#include "CompareFixture.h"
#include "SqlRows.h"
#include "pictures/compare/CompareModel.h"
#include "pictures/compare/WorkerThread.h"

#include <QSemaphore>
#include <gtest/gtest.h>

using namespace qm;
using qm::test::Distinct;

namespace {

// Face n of a test: equal letters are copies, '.' unlike any other.
QImage Picture(char letter, int position)
{
    // 'a' maps to Distinct(1), 'b' to Distinct(2) and so on, while a '.' at position 3 uses
    // Distinct(103), past every letter's number, so dots match nothing. With step 32, 'a' is
    // colour (32, 0, 0) and Distinct(100) is (128, 128, 32).
    return letter == '.' ? Distinct(position + 100) : Distinct(letter - 'a' + 1);
}

} // namespace

class CompareFlowTest : public test::CompareFixture {
protected:
    // Stores Familiar faces and then LookALikes from two layouts and loads
    // the lists; returns the row IDs in array order.
    std::vector<int> Faces(const std::string& familiar, const std::string& lookALikes = {})
    {
        std::vector<int> ids;
        for (size_t i = 0; i < familiar.size(); ++i)
            ids.push_back(AddFace(0, Picture(familiar[i], int(i))));
        // LookALike positions continue after the Familiar ones, so a dot in either list gets its
        // own colour.
        for (size_t i = 0; i < lookALikes.size(); ++i)
            ids.push_back(AddFace(1, Picture(lookALikes[i], int(familiar.size() + i))));
        // The lists are reloaded so a model built afterwards sees the new rows.
        LoadLists();
        return ids;
    }
    // The window's creation up to "Ready".
    void Open(TCompareModel& model)
    {
        model.Start();
        Prepared(model);
    }
    static void Click(TCompareModel& model) { Searched(model); }
    // Index is the left picture's array position and Founded is the right one's.
    static std::pair<int, int> Pair(const TCompareModel& model) { return {model.Index(), model.Founded()}; }
    QStringList Links()
    {
        // Rows are ordered by both columns so the checks do not depend on insert order.
        return test::Rows(DM.UserDB(),
                          QStringLiteral("SELECT IMAGE_ID, REJECTED_IMAGE_ID FROM USERIMAGELINKS ORDER BY 1, 2"));
    }
    bool Stored(int id) { return Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE ID = %1").arg(id)) == 1; }
};

TEST_F(CompareFlowTest, CopiesAtZeroAndFiveAreShownThenThePassCompletes)
{
    // The copies sit at positions 0 and 5, with four unlike faces between them.
    const std::vector<int> ids = Faces("a....a");
    TCompareModel model(Lib());
    Open(model);
    ASSERT_EQ(model.State(), cmsReady);
    EXPECT_EQ(model.View().WorkText, QStringLiteral("Ready"));
    EXPECT_TRUE(model.View().WorkButtonVisible);
    EXPECT_EQ(model.Total(), 6);
    EXPECT_EQ(model.PersonalCount(), 6);

    Click(model);
    ASSERT_EQ(model.State(), cmsPairShown);
    EXPECT_EQ(Pair(model), std::make_pair(0, 5));
    const TCompareView& view = model.View();
    EXPECT_EQ(view.WorkText, QStringLiteral("Continue"));
    EXPECT_EQ(view.Left.Kind, QStringLiteral("Familiar Faces"));
    EXPECT_EQ(view.Left.ID, QString::number(ids[0]));
    EXPECT_EQ(view.Right.ID, QString::number(ids[5]));
    EXPECT_FALSE(view.Left.Picture.isNull());
    EXPECT_TRUE(view.ProgressVisible);
    // The progress counts the left picture from 1; its position is 0 at index 0, and the
    // cross-kind test shows 0.2 at index 1 of 6.
    EXPECT_EQ(view.ProgressText, QStringLiteral("Comparing 1 of 6"));
    EXPECT_EQ(view.ProgressPosition, 0.0);

    // With no further pair, the pass ends: the dialog counts the matches, and the work button,
    // both sides and the progress are cleared.
    Click(model); // Continue: no other pair
    EXPECT_EQ(model.State(), cmsPassEnded);
    EXPECT_EQ(model.View().DialogText, QStringLiteral("Complete with 1 'Matches'"));
    EXPECT_FALSE(model.View().WorkButtonVisible);
    EXPECT_TRUE(model.View().Left.IsEmpty());
    EXPECT_TRUE(model.View().Right.IsEmpty());
    EXPECT_FALSE(model.View().ProgressVisible);
    // The end message lasts 1600 ms: at 1599 the state is unchanged, and one more millisecond
    // returns to Ready.
    Clock.Advance(1599);
    EXPECT_EQ(model.State(), cmsPassEnded);
    Clock.Advance(1);
    EXPECT_EQ(model.State(), cmsReady);
    EXPECT_TRUE(model.View().DialogText.isEmpty());
    EXPECT_EQ(model.View().WorkText, QStringLiteral("Ready"));

    // The new pass starts again at index 0 and finds the same pair, while DuplicatesCount stays 1.
    Click(model); // the next pass starts from the beginning
    EXPECT_EQ(Pair(model), std::make_pair(0, 5));
    EXPECT_EQ(model.DuplicatesCount(), 1);
}

TEST_F(CompareFlowTest, OneFaceNoneOrNoPairs)
{
    struct Case { const char* familiar; const char* lookALikes; QString text; bool workButton; };
    // An empty library gives the Nothing state without a work button. One face of either kind, or
    // faces that all differ, gives a pass that ends with 'No matches'.
    const Case cases[] = {
        {"", "", QStringLiteral("No images to compare"), false},
        {"a", "", QStringLiteral("No matches"), true},
        {"", "a", QStringLiteral("No matches"), true},
        {"....", "...", QStringLiteral("No matches"), true},
    };
    for (const Case& c : cases) {
        // The table is cleared so each case holds only its own faces.
        DM.UserDB().Exec(QStringLiteral("DELETE FROM USERIMAGE"));
        Faces(c.familiar, c.lookALikes);
        TCompareModel model(Lib());
        Open(model);
        if (!c.workButton) {
            EXPECT_EQ(model.State(), cmsNothing);
            EXPECT_EQ(model.View().DialogText, c.text);
            EXPECT_FALSE(model.View().WorkButtonVisible);
            EXPECT_TRUE(model.CanClose());
            model.WorkButtonClick(); // nothing happens
            EXPECT_EQ(model.State(), cmsNothing);
            continue;
        }
        Click(model);
        EXPECT_EQ(model.State(), cmsPassEnded) << c.familiar << "/" << c.lookALikes;
        EXPECT_EQ(model.View().DialogText, c.text) << c.familiar << "/" << c.lookALikes;
    }
}

TEST_F(CompareFlowTest, PairsAcrossKinds)
{
    // 'a' sits at position 1 of the Familiar faces and at position 5, the third LookALike.
    const std::vector<int> ids = Faces(".a.", "..a");
    TCompareModel model(Lib());
    Open(model);
    EXPECT_EQ(model.PersonalCount(), 3);
    EXPECT_EQ(model.CommunityCount(), 3);
    Click(model);
    ASSERT_EQ(model.State(), cmsPairShown);
    EXPECT_EQ(Pair(model), std::make_pair(1, 5));
    EXPECT_EQ(model.View().Left.Kind, QStringLiteral("Familiar Faces"));
    EXPECT_EQ(model.View().Right.Kind, QStringLiteral("LookALikes"));
    EXPECT_EQ(model.View().Right.ID, QString::number(ids[5]));
    EXPECT_EQ(model.View().ProgressText, QStringLiteral("Comparing 2 of 6"));
    EXPECT_EQ(model.View().ProgressPosition, 0.2);
}

TEST_F(CompareFlowTest, FilteredListsCompareTheFacesShownWithTheirOwnPictures)
{
    // Only the three rows named Anna, in any letter case, pass the filter. In filtered order they
    // are b, a, b, so the pair (0, 2) is first with third.
    const QImage a = Distinct(1), b = Distinct(2);
    AddFace(0, a, QStringLiteral("Bob"));
    const int first = AddFace(0, b, QStringLiteral("Anna"));
    AddFace(0, a, QStringLiteral("anna"));
    const int third = AddFace(0, b, QStringLiteral("ANNA"));
    Lib().LoadPersonalAndCommunityFromDB(QString(), QStringLiteral("Anna"));
    TCompareModel model(Lib());
    Open(model);
    EXPECT_EQ(model.Total(), 3);
    Click(model);
    ASSERT_EQ(Pair(model), std::make_pair(0, 2));
    EXPECT_EQ(model.View().Left.ID, QString::number(first));
    EXPECT_EQ(model.View().Right.ID, QString::number(third));
    // The pixel checks show that each side carries its own row's picture b, not the picture at
    // that position of the unfiltered list.
    EXPECT_EQ(model.View().Left.Picture.pixel(5, 5), b.pixel(5, 5));
    EXPECT_EQ(model.View().Right.Picture.pixel(5, 5), b.pixel(5, 5));
}

TEST_F(CompareFlowTest, PreparingProgressNeverPassesTheFaceCount)
{
    Faces("....", "..");
    TCompareModel model(Lib());
    // every step of the preparer waits until the UI clock has ticked once
    QSemaphore arrived, go;
    // Each preparer step signals arrived and then blocks until the test releases go, so the
    // progress can be read between steps.
    model.OnWorkerStep = [&](TWorkerThread&, int) {
        arrived.release();
        go.acquire();
    };
    model.Start();
    Clock.Advance(1);
    ASSERT_EQ(model.State(), cmsPreparing);
    EXPECT_EQ(model.View().DialogText, QStringLiteral("Preparing..."));
    EXPECT_FALSE(model.View().WorkButtonVisible);
    EXPECT_TRUE(model.CanClose());
    QStringList seen;
    for (int step = 0; step < 6; ++step) {
        arrived.acquire();
        // 110 ms lets the progress timer refresh the text while the worker is held.
        Clock.Advance(110);
        seen << model.View().ProgressText;
        go.release();
    }
    test::WaitUntil([&] { return model.State() == cmsReady; });
    // The text reads 'Preparing N of 6'; the last held step still shows 5, and no step shows a
    // number outside 1 to 6.
    EXPECT_EQ(seen.first(), QStringLiteral("Preparing 1 of 6"));
    EXPECT_EQ(seen.last(), QStringLiteral("Preparing 5 of 6"));
    for (const QString& text : seen) {
        const int shown = text.section(QLatin1Char(' '), 1, 1).toInt();
        EXPECT_GE(shown, 1) << text.toStdString();
        EXPECT_LE(shown, 6) << text.toStdString();
    }
    EXPECT_FALSE(model.View().ProgressVisible);
    EXPECT_EQ(model.View().WorkText, QStringLiteral("Ready"));
    EXPECT_TRUE(model.View().DialogText.isEmpty());
    // Another second leaves the progress hidden, so nothing restarts it after the preparation.
    Clock.Advance(1000); // the progress timer stopped with the preparation
    EXPECT_FALSE(model.View().ProgressVisible);
}

TEST_F(CompareFlowTest, UndoOnAnUnflaggedSideRecordsThePairBothWays)
{
    const std::vector<int> ids = Faces("a.a..");
    TCompareModel model(Lib());
    QStringList hints;
    QObject::connect(&model, &TCompareModel::HintRequested, [&hints](const QString& h) { hints << h; });
    Open(model);
    Click(model);
    ASSERT_EQ(Pair(model), std::make_pair(0, 2));
    // Undo on a side that is not flagged marks the pair as a mistake: it gives a hint and writes
    // one link row in each direction.
    model.UndoClick(cmpRight);
    EXPECT_EQ(hints, QStringList{QStringLiteral("Marked as mistake")});
    EXPECT_EQ(Links(), (QStringList{QStringLiteral("%1|%2").arg(ids[0]).arg(ids[2]),
                                    QStringLiteral("%1|%2").arg(ids[2]).arg(ids[0])}));
    // Undo on the other side adds no rows.
    model.UndoClick(cmpLeft); // again: nothing doubles
    EXPECT_EQ(Links().size(), 2);
    Click(model);
    EXPECT_EQ(model.View().DialogText, QStringLiteral("Complete with 1 'Matches'"));
    Clock.Advance(1600);
    // After the 1600 ms end message, the new pass skips the linked pair and finds nothing.
    Click(model); // the next pass skips the pair by itself
    EXPECT_EQ(model.State(), cmsPassEnded);
    EXPECT_EQ(model.View().DialogText, QStringLiteral("No matches"));
}

TEST_F(CompareFlowTest, APairRecordedOneWayIsSkippedAndTheSearchGoesOn)
{
    const std::vector<int> ids = Faces("ab.ab");
    // Only the direction from face 3 to face 0 is stored, and that alone makes the search skip the
    // copies at 0 and 3.
    DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGELINKS (IMAGE_ID, REJECTED_IMAGE_ID) VALUES (%1, %2)")
                         .arg(ids[3])
                         .arg(ids[0]));
    TCompareModel model(Lib());
    Open(model);
    Click(model);
    EXPECT_EQ(Pair(model), std::make_pair(1, 4)); // (0, 3) was passed over
    // The skipped pair is not counted.
    EXPECT_EQ(model.DuplicatesCount(), 1);
}

TEST_F(CompareFlowTest, FlagAndUndoShowsThePictureAgainAndRecordsNothing)
{
    Faces("aa");
    TCompareModel model(Lib());
    QStringList hints;
    QObject::connect(&model, &TCompareModel::HintRequested, [&hints](const QString& h) { hints << h; });
    Open(model);
    model.DeleteClick(cmpLeft); // before the first pair: ignored
    EXPECT_FALSE(model.NeedDeleteLeft());
    Click(model);
    model.DeleteClick(cmpLeft);
    EXPECT_TRUE(model.NeedDeleteLeft());
    EXPECT_TRUE(model.View().Left.Flagged);
    // Undo on a flagged side only clears the flag: there is no hint and no link, and the next
    // click deletes nothing.
    model.UndoClick(cmpLeft);
    EXPECT_FALSE(model.NeedDeleteLeft());
    EXPECT_FALSE(model.View().Left.Flagged);
    EXPECT_TRUE(hints.isEmpty());
    EXPECT_TRUE(Links().isEmpty());
    Click(model);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 2);
}

TEST_F(CompareFlowTest, RightDeleteGoesOnWithTheLeftPicturesCandidates)
{
    // 'a' sits at 0, 2 and 4 among the Familiar faces; 'b' sits at 5 and 7 among the LookALikes.
    const std::vector<int> ids = Faces("a.a.a", "b.b");
    // Two links involve ids[2], one in each column; both go when that face is deleted.
    DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGELINKS VALUES (%1, 99), (98, %1)").arg(ids[2]));
    std::vector<TImageObjectType> reloaded;
    TCompareModel model(Lib());
    model.OnFaceDeleted = [&reloaded](TImageObjectType kind) { reloaded.push_back(kind); };
    Open(model);
    Click(model);
    ASSERT_EQ(Pair(model), std::make_pair(0, 2));
    // The flagged right side is deleted on the next click. The row and its links go, the personal
    // list drops to 4, OnFaceDeleted reports iotUser, and the search resumes with picture 0's next
    // copy.
    model.DeleteClick(cmpRight);
    Click(model);
    EXPECT_FALSE(Stored(ids[2]));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGELINKS")), 0);
    EXPECT_EQ(Lib().GetPersonalCount(), 4);
    EXPECT_EQ(reloaded, std::vector<TImageObjectType>{iotUser});
    EXPECT_EQ(Pair(model), std::make_pair(0, 4)); // picture 0's next candidate
    model.DeleteClick(cmpRight);
    Click(model);
    EXPECT_EQ(Pair(model), std::make_pair(5, 7)); // the deleted ones are never shown again
    EXPECT_EQ(model.View().Left.Kind, QStringLiteral("LookALikes"));
    // Deleting the LookALike on the left reports iotCustom, and the pass ends with three matches.
    model.DeleteClick(cmpLeft);
    Click(model);
    EXPECT_EQ(model.View().DialogText, QStringLiteral("Complete with 3 'Matches'"));
    EXPECT_EQ(reloaded, (std::vector<TImageObjectType>{iotUser, iotUser, iotCustom}));
    EXPECT_EQ(Lib().GetCommunityCount(), 2);
    EXPECT_FALSE(Stored(ids[5]));
}

TEST_F(CompareFlowTest, LeftDeleteGoesOnWithTheNextPicture)
{
    const std::vector<int> ids = Faces("aa.a");
    TCompareModel model(Lib());
    Open(model);
    Click(model);
    ASSERT_EQ(Pair(model), std::make_pair(0, 1));
    model.DeleteClick(cmpLeft);
    // This click is not waited on: the left deletion has already moved Index to 1 before the
    // search runs.
    model.WorkButtonClick();
    EXPECT_EQ(model.Index(), 1); // the check moved on before the search
    test::WaitUntil([&] { return model.State() != cmsSearching; });
    EXPECT_FALSE(Stored(ids[0]));
    EXPECT_EQ(Pair(model), std::make_pair(1, 3)); // (0, 3) is gone with picture 0
}

TEST_F(CompareFlowTest, BothSidesDeletedAtOnce)
{
    // 'a' sits at 0, 1, 3 and 4; deleting both 0 and 1 leaves (3, 4) as the next pair.
    const std::vector<int> ids = Faces("aa.aa");
    TCompareModel model(Lib());
    Open(model);
    Click(model);
    model.DeleteClick(cmpLeft);
    model.DeleteClick(cmpRight);
    Click(model);
    EXPECT_FALSE(Stored(ids[0]));
    EXPECT_FALSE(Stored(ids[1]));
    EXPECT_EQ(Pair(model), std::make_pair(3, 4));
}

TEST_F(CompareFlowTest, ClosingDeletesAFlaggedSide)
{
    struct Case { TCompareSide side; int deleted; };
    // Each case flags one side of the pair (0, 1) and closes. Only that side is deleted, the list
    // keeps two of three faces, and the model is reset to an empty array with 'Ready' text and no
    // work button.
    for (const Case c : {Case{cmpLeft, 0}, Case{cmpRight, 1}}) {
        DM.UserDB().Exec(QStringLiteral("DELETE FROM USERIMAGE"));
        const std::vector<int> ids = Faces("aa.");
        TCompareModel model(Lib());
        Open(model);
        Click(model);
        model.DeleteClick(c.side);
        model.CleanWork(); // the window's close
        EXPECT_FALSE(Stored(ids[size_t(c.deleted)]));
        EXPECT_TRUE(Stored(ids[size_t(1 - c.deleted)]));
        EXPECT_EQ(Lib().GetPersonalCount(), 2);
        EXPECT_TRUE(model.CompareArray().empty());
        EXPECT_EQ(model.View().DialogText, QStringLiteral("Ready"));
        EXPECT_FALSE(model.View().WorkButtonVisible);
    }
}

TEST_F(CompareFlowTest, AFailingDeleteKeepsTheFace)
{
    const std::vector<int> ids = Faces("aa.", "");
    // This trigger aborts every delete on USERIMAGE.
    DM.UserDB().Exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON USERIMAGE "
                                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    std::vector<TImageObjectType> reloaded;
    TCompareModel model(Lib());
    model.OnFaceDeleted = [&reloaded](TImageObjectType kind) { reloaded.push_back(kind); };
    Open(model);
    Click(model);
    model.DeleteClick(cmpRight);
    // The failed deletion clears the flag and keeps the pair shown and the right face unskipped.
    // It reports one error and does not call OnFaceDeleted.
    model.WorkButtonClick();
    // the face stays stored, listed, shown and searchable; the user is told
    EXPECT_TRUE(Stored(ids[1]));
    EXPECT_EQ(Lib().GetPersonalCount(), 3);
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(model.NeedDeleteRight());
    EXPECT_FALSE(model.View().Right.Flagged);
    EXPECT_EQ(model.State(), cmsPairShown);
    EXPECT_FALSE(model.CompareArray()[1]->Skip());
    EXPECT_TRUE(reloaded.empty());

    model.DeleteClick(cmpLeft); // and on closing
    model.CleanWork();
    EXPECT_TRUE(Stored(ids[0]));
    EXPECT_EQ(Lib().GetPersonalCount(), 3);
    // The failing delete on closing adds a second error.
    EXPECT_EQ(Errors.size(), 2);
}

TEST_F(CompareFlowTest, FailingMarkIsNotReportedAsDone)
{
    Faces("aa");
    // Only the row with the larger IMAGE_ID is refused, yet Links stays empty and the hint reports
    // failure, so the two rows are kept or dropped together.
    DM.UserDB().Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON USERIMAGELINKS "
                                    "WHEN NEW.IMAGE_ID > NEW.REJECTED_IMAGE_ID BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    TCompareModel model(Lib());
    QStringList hints;
    QObject::connect(&model, &TCompareModel::HintRequested, [&hints](const QString& h) { hints << h; });
    Open(model);
    Click(model);
    model.UndoClick(cmpLeft); // the second row fails: neither is kept
    EXPECT_EQ(hints, QStringList{QStringLiteral("Could not mark as mistake")});
    EXPECT_TRUE(Links().isEmpty());
}

TEST_F(CompareFlowTest, SliderSetsTheThreshold)
{
    struct Case { double value; int threshold; };
    // The cases fit 100 minus the slider rounded to a whole number, held between 10 and 30. 89.4
    // rounds to 89 and gives 11, 89.5 rounds to 90 and gives 10, and 95 and 60 are clamped to 10
    // and 30.
    const Case cases[] = {{70, 30}, {80, 20}, {88, 12}, {89.4, 11}, {89.5, 10}, {90, 10}, {95, 10}, {60, 30}};
    TCompareModel model(Lib());
    // Before any slider change, the threshold is 20.
    EXPECT_EQ(model.Threshold(), 20);
    for (const Case& c : cases) {
        model.SetSliderValue(c.value);
        EXPECT_EQ(model.Threshold(), c.threshold) << c.value;
    }
}

TEST_F(CompareFlowTest, SliderDecidesWhatCountsAsAPair)
{
    // 4, 4, 4 apart: distance 12
    AddFace(0, test::Uniform(32, QColor(60, 60, 60)));
    // At slider 88 the threshold is 12 and the pair is found; at 89 it is 11 and the pair is not
    // found, so a distance equal to the threshold still matches.
    AddFace(0, test::Uniform(32, QColor(64, 64, 64)));
    LoadLists();
    for (const auto& [slider, pair] : {std::pair{88, true}, std::pair{89, false}}) {
        TCompareModel model(Lib());
        model.SetSliderValue(slider);
        Open(model);
        Click(model);
        EXPECT_EQ(model.State() == cmsPairShown, pair) << slider;
    }
}
