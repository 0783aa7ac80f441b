/*
 * Tests the duplicate finder dialog as the user sees it: the preparing phase, a shown pair with
 * one side flagged, the finished message, an empty library, each way of leaving, and the threshold
 * slider's ticks, clicks and drawing. Each test adds faces through the fixture, shows a
 * TCompareForm over the fixture's library, and moves it on by advancing the fixture clock or
 * waiting on the model's state. Checks go through child widgets looked up by object name.
 * Screenshots are saved at the main states and are only checked to give a non-empty result.
 */
#include "CompareFixture.h"
#include "Screenshot.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "pictures/compare/CompareForm.h"
#include "pictures/compare/ComparePicture.h"
#include "pictures/compare/CompareTrackBar.h"
#include "pictures/compare/WorkerThread.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSemaphore>
#include <gtest/gtest.h>

using namespace qm;

class CompareFormTest : public test::CompareFixture {
protected:
    // Drawn faces: Familiar 0 to 5 (face 4 a copy of face 0), then three
    // LookALikes; returns the row IDs in that order.
    std::vector<int> DrawnFaces()
    {
        const TDecoyGenerator faces(5);
        std::vector<int> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(AddFace(0, faces.Generate(i == 4 ? 10 : i + 10).Image));
        for (int i = 0; i < 3; ++i)
            ids.push_back(AddFace(1, faces.Generate(i + 30).Image));
        // All nine rows are added before the lists are loaded, so a form built afterwards works on
        // the full set.
        LoadLists();
        return ids;
    }
    template <class T>
    static T* Find(TCompareForm& form, const QString& name)
    {
        // A missing control is reported with its name as a non-fatal failure, and the null pointer
        // is still returned to the caller.
        T* w = form.FindControl<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static QString Text(TCompareForm& form, const QString& name) { return Find<QLabel>(form, name)->text(); }
    static void Click(TCompareForm& form, const QString& name) { Find<TQMRectangle>(form, name)->click(); }
    // Exactly one USERIMAGE row must carry the ID; after a delete has reached the database the
    // count is 0 and this gives false.
    bool Stored(int id) { return Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE ID = %1").arg(id)) == 1; }
};

TEST_F(CompareFormTest, PreparingThenAPairWithOneSideFlaggedThenAFinishedPass)
{
    const std::vector<int> ids = DrawnFaces();
    TCompareForm form(Lib());
    // the preparer waits at the fourth face until the screenshot is taken
    QSemaphore arrived, go;
    // The hook pauses the preparer at position 3 only. It releases arrived to say it is there,
    // then blocks on go until the test lets it continue, so the half-done state stays on screen
    // for the checks.
    form.Model().OnWorkerStep = [&](TWorkerThread&, int position) {
        if (position != 3)
            return;
        arrived.release();
        go.acquire();
    };
    form.show();
    // One clock tick lets the shown form start its work, then arrived.acquire waits until the
    // worker is held at the fourth face.
    Clock.Advance(1);
    arrived.acquire();
    Clock.Advance(110);
    EXPECT_EQ(Text(form, QStringLiteral("DialogLabel")), QStringLiteral("Preparing..."));
    // Nine faces in all, six Familiar and three LookALikes; the label reads 3 of 9 while the
    // worker is held at position 3.
    EXPECT_EQ(Text(form, QStringLiteral("ProgressLabel")), QStringLiteral("Preparing 3 of 9"));
    EXPECT_FALSE(Find<TQMRectangle>(form, QStringLiteral("WorkButton"))->isVisible());
    EXPECT_FALSE(Find<TCompareTrackBar>(form, QStringLiteral("TrackBar"))->isEnabled());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("CompareForm_preparing")).isEmpty());
    go.release();
    test::WaitUntil([&] { return form.Model().State() == cmsReady; });
    // With the hook left in place, any later worker step at position 3 would block on go again
    // with nothing left to release it.
    form.Model().OnWorkerStep = nullptr;
    auto* work = Find<TQMRectangle>(form, QStringLiteral("WorkButton"));
    EXPECT_TRUE(work->isVisible());
    EXPECT_EQ(work->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(Find<QProgressBar>(form, QStringLiteral("ProgressBar"))->isVisible());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("CompareForm_ready")).isEmpty());

    // Ready starts the search. Waiting until the state is no longer cmsSearching, then asserting
    // cmsPairShown, stops the test if the search found nothing.
    Click(form, QStringLiteral("WorkButton"));
    test::WaitUntil([&] { return form.Model().State() != cmsSearching; });
    ASSERT_EQ(form.Model().State(), cmsPairShown);
    EXPECT_EQ(work->text(), QStringLiteral("Continue"));
    EXPECT_EQ(Text(form, QStringLiteral("CompareLabel1")), QStringLiteral("Familiar Faces"));
    // The first pair is faces 0 and 4, the only copies, shown left and right.
    EXPECT_EQ(Text(form, QStringLiteral("CompareIDLabel1")), QStringLiteral("ID %1").arg(ids[0]));
    EXPECT_EQ(Text(form, QStringLiteral("CompareIDLabel2")), QStringLiteral("ID %1").arg(ids[4]));
    EXPECT_EQ(Text(form, QStringLiteral("ProgressLabel")), QStringLiteral("Comparing 1 of 9"));
    // The control name is spelled as the form spells it. Clicking it only flags the right picture:
    // the row stays until the search moves on.
    Click(form, QStringLiteral("DeleteRectange2"));
    auto* right = Find<TComparePicture>(form, QStringLiteral("CompareImage2"));
    EXPECT_TRUE(right->Flagged());
    EXPECT_FALSE(Find<TComparePicture>(form, QStringLiteral("CompareImage1"))->Flagged());
    EXPECT_EQ(Find<TQMRectangle>(form, QStringLiteral("UndoRectangle2"))->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("CompareForm_pair_flagged")).isEmpty());

    // Continue moves the search on. The flagged face 4 is deleted at this point, and the pass ends
    // with one match counted.
    Click(form, QStringLiteral("WorkButton"));
    test::WaitUntil([&] { return form.Model().State() != cmsSearching; });
    EXPECT_FALSE(Stored(ids[4]));
    EXPECT_EQ(Text(form, QStringLiteral("DialogLabel")), QStringLiteral("Complete with 1 'Matches'"));
    EXPECT_TRUE(Text(form, QStringLiteral("CompareLabel1")).isEmpty());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("CompareForm_finished")).isEmpty());
    // After 1600 ms on the fixture clock the finished message clears and the button is back to
    // Ready for another pass.
    Clock.Advance(1600);
    EXPECT_TRUE(Text(form, QStringLiteral("DialogLabel")).isEmpty());
    EXPECT_EQ(work->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(work->isVisible());
}

TEST_F(CompareFormTest, NothingToCompare)
{
    // No faces are added, so after the first tick the form shows the nothing-to-compare message,
    // hides the work button and disables the delete control.
    TCompareForm form(Lib());
    form.show();
    Clock.Advance(1);
    EXPECT_EQ(Text(form, QStringLiteral("DialogLabel")), QStringLiteral("No images to compare"));
    EXPECT_FALSE(Find<TQMRectangle>(form, QStringLiteral("WorkButton"))->isVisible());
    EXPECT_FALSE(Find<TQMRectangle>(form, QStringLiteral("DeleteRectange1"))->isEnabled());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("CompareForm_nothing")).isEmpty());
}

TEST_F(CompareFormTest, LeavingTheWindowDeletesAFlaggedFace)
{
    // Each case is one way out of the dialog: the top bar title image, the back arrow, reject, a
    // key release sent to the form, or a plain close.
    struct Case { const char* how; std::function<void(TCompareForm&)> leave; };
    const Case cases[] = {
        {"top bar", [](TCompareForm& f) { emit f.TopBar()->TitleImage()->Clicked(); }},
        {"back arrow", [](TCompareForm& f) { emit f.TopBar()->NavLeft()->Clicked(); }},
        {"Escape", [](TCompareForm& f) { f.reject(); }},
        {"back key", [](TCompareForm& f) {
             // The key code is sent as a release event straight to the form, not through the
             // platform.
             QKeyEvent release(QEvent::KeyRelease, 137, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &release);
         }},
        {"window closed", [](TCompareForm& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        // The table is cleared on each round, so every case starts from the same nine faces with
        // fresh IDs.
        DM.UserDB().Exec(QStringLiteral("DELETE FROM USERIMAGE"));
        const std::vector<int> ids = DrawnFaces();
        TCompareForm form(Lib());
        form.show();
        Prepared(form.Model());
        Click(form, QStringLiteral("WorkButton"));
        test::WaitUntil([&] { return form.Model().State() != cmsSearching; });
        // The left face, face 0, is flagged and the dialog is then left with no Continue. The
        // delete must still happen, face 4 must stay, and the model's compare array must be
        // emptied.
        Click(form, QStringLiteral("DeleteRectange1"));
        c.leave(form);
        EXPECT_FALSE(form.isVisible()) << c.how;
        // Only a plain close is not checked for mrCancel; the other four exits are expected to end
        // the dialog with that result.
        if (std::string(c.how) != "window closed") {
            EXPECT_EQ(form.result(), int(mrCancel)) << c.how;
        }
        EXPECT_FALSE(Stored(ids[0])) << c.how;
        EXPECT_TRUE(Stored(ids[4])) << c.how;
        EXPECT_TRUE(form.Model().CompareArray().empty()) << c.how;
    }
}

TEST_F(CompareFormTest, SliderTicksAndWorkButtonColours)
{
    TCompareForm form(Lib());
    form.show();
    // Processing events once lets the layout size the slider, because the tick positions below
    // depend on its width.
    QCoreApplication::processEvents(); // the page's layout
    auto* slider = Find<TCompareTrackBar>(form, QStringLiteral("TrackBar"));
    EXPECT_EQ(slider->minimum(), 70);
    EXPECT_EQ(slider->maximum(), 90);
    EXPECT_EQ(slider->value(), 80);
    // The model's threshold is 100 minus the slider value: the start value 80 gives 20.
    EXPECT_EQ(form.Model().Threshold(), 20);
    const int w = slider->width();
    // The 21 ticks from 1 to w - 1 are equally spaced: x = 1 + t * (w - 2) / 20. Tick 10 is then 1
    // + (w - 2) / 2 = w / 2.
    EXPECT_EQ(slider->TickX(0), 1.0);
    EXPECT_EQ(slider->TickX(20), w - 1.0);
    EXPECT_DOUBLE_EQ(slider->TickX(10), w / 2.0);
    struct Case { qreal x; int value; };
    // A click at the left edge gives 70 and one at w - 1 gives 90. A click on tick 12 gives 82,
    // and so does a click 3 pixels to its right. Each value also sets the threshold: 82 gives 18.
    for (const Case c : {Case{0, 70}, Case{w - 1.0, 90}, Case{slider->TickX(12), 82}, Case{slider->TickX(12) + 3, 82}}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.x, 10), slider->mapToGlobal(QPointF(c.x, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.x, 10), slider->mapToGlobal(QPointF(c.x, 10)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &release);
        EXPECT_EQ(slider->value(), c.value) << c.x;
        EXPECT_EQ(form.Model().Threshold(), 100 - c.value) << c.x;
    }
    auto* work = Find<TQMRectangle>(form, QStringLiteral("WorkButton"));
    EXPECT_EQ(work->Fill(), QColor(0x22, 0xB2, 0x8C));
    // the slider as drawn: line, 21 ticks, the thumb on 82
    QImage picture(slider->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    slider->render(&picture);
    // Probes sit just above the line: a short tick reaches middle - 3 but not middle - 8, while
    // tick 10 reaches middle - 8. The thumb, last set to 82, covers tick 12 in Theme::Ink.
    const int middle = slider->height() / 2;
    const QColor stroke(0x75, 0x86, 0x91);
    EXPECT_EQ(QColor(picture.pixel(int(slider->TickX(3)), middle - 3)), stroke);       // a short tick
    EXPECT_EQ(QColor(picture.pixel(int(slider->TickX(10)), middle - 8)), stroke);      // the middle one, higher
    EXPECT_NE(QColor(picture.pixel(int(slider->TickX(3)), middle - 8)), stroke);       // the short one ends at 5
    EXPECT_EQ(QColor(picture.pixel(int(slider->TickX(12)), middle)), Theme::Ink);      // the thumb
}
