#include "CompareFixture.h"
#include "pictures/compare/CompareModel.h"
#include "pictures/compare/CompareThread.h"
#include "pictures/compare/WorkerThread.h"

#include <QSemaphore>
#include <gtest/gtest.h>

using namespace qm;

// Closing the window while a worker runs: the worker is stopped midway and
// waited for before the signatures go, and nothing it reported reaches the
// window afterwards. Run under the sanitizers (-DQM_SANITIZE=ON) this shows
// that no worker reads freed signatures.
class CloseWhileRunningTest : public test::CompareFixture {
protected:
    static constexpr int Faces = 3000;

    void SetUp() override
    {
        CompareFixture::SetUp();
        // 12,167 colours 11 apart: no pair at slider 90
        AddFaces(Faces / 2, 0, [](int i) { return test::Distinct(i, 11, 24); });
        AddFaces(Faces / 2, 1, [](int i) { return test::Distinct(Faces / 2 + i, 11, 24); });
        LoadLists();
    }

    // The model's preparer (or comparer) stops at position holdAt until the
    // window asks it to stop; Reached is released when it got there.
    void HoldAt(TCompareModel& model, int holdAt, bool comparer)
    {
        model.OnWorkerStep = [this, holdAt, comparer](TWorkerThread& worker, int position) {
            if (position != holdAt || (dynamic_cast<TCompareThread*>(&worker) != nullptr) != comparer)
                return;
            Reached.release();
            worker.WaitForTerminateRequest();
        };
    }

    // Events for a while after closing: every one the workers left behind.
    int ChangesAfterClosing(TCompareModel& model)
    {
        int changes = 0;
        QObject::connect(&model, &TCompareModel::ViewChanged, [&changes] { ++changes; });
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        Clock.Advance(10000);
        return changes;
    }

    QSemaphore Reached;
};

TEST_F(CloseWhileRunningTest, ClosingWhilePreparing)
{
    for (int holdAt : {0, 1, Faces / 2, Faces - 1}) {
        TCompareModel model(Lib());
        model.SetSliderValue(90);
        HoldAt(model, holdAt, false);
        model.Start();
        Clock.Advance(1);
        ASSERT_EQ(model.State(), cmsPreparing);
        Reached.acquire();
        Clock.Advance(110);
        EXPECT_TRUE(model.View().ProgressVisible);
        EXPECT_LE(model.PseudoIndex(), holdAt);

        model.CleanWork(); // the window closes
        EXPECT_FALSE(model.HasPrepareWorker());
        EXPECT_TRUE(model.CompareArray().empty());
        EXPECT_EQ(model.State(), cmsIdle);
        const int pseudoIndex = model.PseudoIndex();
        EXPECT_EQ(ChangesAfterClosing(model), 0) << holdAt;
        EXPECT_EQ(model.PseudoIndex(), pseudoIndex);
        EXPECT_EQ(model.State(), cmsIdle);
    }
}

TEST_F(CloseWhileRunningTest, ClosingWhileComparing)
{
    for (int holdAt : {0, 1, Faces / 2, Faces - 2}) {
        TCompareModel model(Lib());
        model.SetSliderValue(90);
        model.Start();
        Prepared(model);
        HoldAt(model, holdAt, true);
        model.WorkButtonClick();
        ASSERT_EQ(model.State(), cmsSearching);
        Reached.acquire();
        // the reports of the pictures before are queued and not yet seen
        model.CleanWork();
        EXPECT_FALSE(model.HasCompareWorker());
        EXPECT_FALSE(model.Working());
        EXPECT_TRUE(model.CompareArray().empty());
        const int pseudoIndex = model.PseudoIndex();
        EXPECT_EQ(ChangesAfterClosing(model), 0) << holdAt;
        EXPECT_EQ(model.PseudoIndex(), pseudoIndex) << "a report arrived after closing";
        EXPECT_EQ(model.State(), cmsIdle);
    }
}

TEST_F(CloseWhileRunningTest, FreeingTheWindowWhileAWorkerRuns)
{
    // without closing first: the model's end stops and waits, as closing does
    for (bool comparer : {false, true}) {
        auto model = std::make_unique<TCompareModel>(Lib());
        model->SetSliderValue(90);
        HoldAt(*model, Faces / 3, comparer);
        model->Start();
        Clock.Advance(1);
        if (comparer) {
            test::WaitUntil([&] { return model->State() == cmsReady; });
            model->WorkButtonClick();
        }
        Reached.acquire();
        model.reset();
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents); // queued reports went with the model
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), Faces);
}

TEST_F(CloseWhileRunningTest, AWholePassOverThousandsOfFacesFindsNothing)
{
    TCompareModel model(Lib());
    model.SetSliderValue(90);
    model.Start();
    Prepared(model);
    Searched(model);
    EXPECT_EQ(model.View().DialogText, QStringLiteral("No matches"));
    model.CleanWork();
}
