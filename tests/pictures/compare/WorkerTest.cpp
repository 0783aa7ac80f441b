/*
 * Tests the two background workers of the duplicate finder. TCompareThread goes on searching from
 * the last pair found, and TPrepareThread builds the signatures. Array turns a layout string into
 * signatures, and Search runs a comparer with threshold 20, recording every OnComparing index and
 * OnFinish pair. Most tests call Execute with no receiver, so the reports arrive on the test
 * thread before it returns. The last test starts a real thread and checks that the reports reach
 * the receiver's thread in order. Other tests cover skipped pictures and stopping through
 * Terminate.
 */
#include "CompareFixture.h"
#include "pictures/compare/CompareThread.h"
#include "pictures/compare/PrepareThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

using namespace qm;
using qm::test::Distinct;
using qm::test::Uniform;

namespace {

TImageObjectPtr Face(int id, TImageObjectType kind, const QImage& picture)
{
    auto face = std::make_shared<TImageObject>();
    face->SetID(id);
    face->SetAType(kind);
    face->SetImage(picture);
    return face;
}

// Signatures of the pictures; a letter names a picture, equal letters are
// copies, '.' a picture unlike any other.
TCompareImageArray Array(const std::string& layout)
{
    TCompareImageArray array;
    for (size_t i = 0; i < layout.size(); ++i) {
        // Letters map to Distinct(1) to Distinct(26), so equal letters share a picture, while '.'
        // uses Distinct(i + 100), different at each position.
        const QImage picture = layout[i] == '.' ? Distinct(int(i) + 100) : Distinct(layout[i] - 'a' + 1);
        array.push_back(std::make_unique<TCompareImage>(Face(int(i), iotUser, picture)));
    }
    return array;
}

struct TRun {
    std::vector<int> Comparing;
    std::vector<std::pair<int, int>> Finish;
};

TRun Search(const TCompareImageArray& array, int index, int founded)
{
    TRun run;
    // With no receiver and Execute in place of start, the search runs on this thread, so run holds
    // every report when it returns.
    TCompareThread worker(nullptr, array);
    worker.Index = index;
    worker.Founded = founded;
    worker.Threshold = 20;
    worker.OnComparing = [&run](int i) { run.Comparing.push_back(i); };
    worker.OnFinish = [&run](int i, int f) { run.Finish.emplace_back(i, f); };
    worker.Execute();
    return run;
}

} // namespace

TEST(WorkerTest, ComparerGoesOnFromWhereThePreviousSearchStopped)
{
    struct Case {
        const char* layout;
        int index, founded;
        std::vector<int> comparing;
        std::pair<int, int> finish;
    };
    // index is the picture being searched and founded is the last copy already found. The search
    // first looks past founded for more copies of index, then moves on to later pictures. OnFinish
    // gives the pair, or -1 when nothing more is found.
    const Case cases[] = {
        {"a....a", 0, 0, {0}, {0, 5}},                  // a copy at 5 is the pair (0, 5)
        {"a....a.a", 0, 5, {0}, {0, 7}},                // Continue: the next copy of picture 0
        {"a....a.a", 0, 7, {0, 1, 2, 3, 4, 5}, {5, 7}}, // then the later pictures
        {"..bb..", 0, 0, {0, 1, 2}, {2, 3}},
        {"......", 0, 0, {0, 1, 2, 3, 4}, {5, -1}},     // nothing: ends past the last picture
        {"a.a", 2, 2, {}, {2, -1}},                     // the last picture has no later one
        {"a.a", 1, 0, {1}, {2, -1}},                    // never from before i + 1
        {"aa", -1, 0, {}, {-1, -1}},
        {"", 0, 0, {}, {0, -1}},
    };
    for (const Case& c : cases) {
        const TRun run = Search(Array(c.layout), c.index, c.founded);
        EXPECT_EQ(run.Comparing, c.comparing) << c.layout << " from " << c.index;
        ASSERT_EQ(run.Finish.size(), 1u) << c.layout;
        EXPECT_EQ(run.Finish[0], c.finish) << c.layout << " from " << c.index;
    }
}

TEST(WorkerTest, ComparerPassesOverDeletedPictures)
{
    // a sits at 0 and 3, b at 1 and 5. With 3 skipped, picture 0 finds nothing and the search
    // stops at b's pair (1, 5).
    TCompareImageArray array = Array("ab.a.b");
    array[3]->SetSkip(true); // the copy of a was deleted
    TRun run = Search(array, 0, 0);
    EXPECT_EQ(run.Finish, (std::vector<std::pair<int, int>>{{1, 5}}));
    EXPECT_EQ(run.Comparing, (std::vector<int>{0, 1}));
    array[1]->SetSkip(true); // and then b itself
    // Resuming from the pair at 1 with 1 now skipped: 1 and 3 are passed over, and 2 and 4 find no
    // copy, so the search ends past the last picture.
    run = Search(array, 1, 1);
    EXPECT_EQ(run.Finish, (std::vector<std::pair<int, int>>{{5, -1}}));
    EXPECT_EQ(run.Comparing, (std::vector<int>{2, 4})); // 1 and 3 are not searched
}

TEST(WorkerTest, PreparerMakesFamiliarThenLookALikesSignatures)
{
    std::vector<TCompareSource> sources;
    for (int i = 0; i < 3; ++i)
        sources.push_back({Face(10 + i, iotUser, Distinct(i)), Distinct(i)});
    for (int i = 0; i < 2; ++i)
        sources.push_back({Face(20 + i, iotCustom, Distinct(5 + i)), Distinct(5 + i)});
    std::vector<TImageObject*> faces;
    for (const auto& s : sources)
        faces.push_back(s.Face.get());
    TCompareImageArray array(5);
    // The 3 passed in splits the five sources into three Familiar and two LookALikes, as
    // PersonalCount and TotalCount show.
    TPrepareThread worker(nullptr, sources, 3, array);
    EXPECT_EQ(worker.PersonalCount, 3);
    EXPECT_EQ(worker.TotalCount, 5);
    std::vector<int> positions;
    int finished = 0;
    worker.OnPreparing = [&positions](int p) { positions.push_back(p); };
    worker.OnFinish = [&finished] { ++finished; };
    worker.Execute();
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(finished, 1);
    // Each slot is filled in source order with a full signature of the same face object, not a
    // copy.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(array[size_t(i)]) << i;
        EXPECT_EQ(array[size_t(i)]->ImageObject(), faces[size_t(i)]) << i;
        EXPECT_EQ(array[size_t(i)]->Data().size(), 4096u) << i;
    }
    EXPECT_EQ(array[0]->Compare(array[1].get(), 1000.0f), std::abs(0.0f - 32.0f)); // Distinct 0 and 1: 32 apart
}

TEST(WorkerTest, StoppedWorkerReportsNothing)
{
    TCompareImageArray array = Array("a....a");
    TRun run;
    TCompareThread comparer(nullptr, array);
    comparer.OnComparing = [&run](int i) { run.Comparing.push_back(i); };
    comparer.OnFinish = [&run](int i, int f) { run.Finish.emplace_back(i, f); };
    // Terminate before Execute stops the comparer before its first report, so neither callback
    // runs.
    comparer.Terminate();
    comparer.Execute();
    EXPECT_TRUE(run.Comparing.empty());
    EXPECT_TRUE(run.Finish.empty());

    TCompareImageArray target(2);
    TPrepareThread preparer(nullptr, {{Face(1, iotUser, Distinct(1)), Distinct(1)}, {Face(2, iotUser, Distinct(2)), Distinct(2)}},
                            2, target);
    int finished = 0;
    // The step hook at position 1 runs before the second signature is built: slot 1 stays empty,
    // and OnFinish never fires once stopped.
    preparer.OnStep = [](TWorkerThread& w, int position) {
        if (position == 1)
            w.Terminate(); // asked to stop after the first picture
    };
    preparer.OnFinish = [&finished] { ++finished; };
    preparer.Execute();
    EXPECT_TRUE(target[0]);
    EXPECT_FALSE(target[1]);
    EXPECT_EQ(finished, 0);
}

TEST(WorkerTest, ReportsReachTheReceiversThreadInOrder)
{
    TCompareImageArray array = Array("..a..a");
    QObject receiver;
    std::vector<int> comparing;
    std::vector<std::pair<int, int>> finish;
    bool allOnUiThread = true;
    TCompareThread worker(&receiver, array);
    worker.OnComparing = [&](int i) {
        allOnUiThread = allOnUiThread && QThread::currentThread() == receiver.thread();
        comparing.push_back(i);
    };
    worker.OnFinish = [&](int i, int f) {
        allOnUiThread = allOnUiThread && QThread::currentThread() == receiver.thread();
        finish.emplace_back(i, f);
    };
    // start runs the search on its own thread. WaitUntil keeps the test thread going until the
    // finish report arrives, and wait then joins the worker. Pictures 0 and 1 find nothing and 2
    // finds its copy at 5.
    worker.start();
    test::WaitUntil([&] { return !finish.empty(); });
    worker.wait();
    EXPECT_TRUE(allOnUiThread);
    EXPECT_EQ(comparing, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(finish, (std::vector<std::pair<int, int>>{{2, 5}}));
}
