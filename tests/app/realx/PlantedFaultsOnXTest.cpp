// The reading of the screen catches each fault planted in how the windows
// draw (QM_PLANT_FAULTS, which the program honours beside its window
// report): the step that looks at the faulty window fails once, with a
// message that names the fault and no other. The same steps pass on the
// windows without it (every other real-X test takes them).
#include "RealXFixture.h"

#include <gtest/gtest-spi.h>
#include <iostream>

using namespace qm;
using namespace qm::test;

namespace {

// Where the planted fault shows.
enum TWhere {
    wGrid,         // the first grid of the unlock
    wLockOut,      // the lock-out screen after a wrong face
    wExitQuestion, // the message box that asks before the exit
    wNote,         // a destination's note with words typed into it
};

struct TPlantedCase {
    const char* Fault;
    TWhere Where;
    QStringList Named;    // what the failure's message says
    QStringList NotNamed; // and what it must not say (the faults not planted)
};

void PrintTo(const TPlantedCase& c, std::ostream* os) { *os << c.Fault; }

const TPlantedCase kCases[] = {
    {"grid-one-cell-short", wGrid,
     {QStringLiteral("the grid shows 8 cells where a 3x3 grid has 9: no cell at the place of row 3, column 3")},
     {QStringLiteral("heading")}},
    {"grid-without-heading", wGrid, {QStringLiteral("the grid shows no heading above it")}, {QStringLiteral("cells where")}},
    {"lock-out-without-incorrect", wLockOut,
     {QStringLiteral("the lock-out screen does not show the words \"Incorrect\"")},
     {QStringLiteral("\"Sorry\""), QStringLiteral("countdown")}},
    {"lock-out-without-sorry", wLockOut,
     {QStringLiteral("the lock-out screen does not show the words \"Sorry\"")},
     {QStringLiteral("\"Incorrect\""), QStringLiteral("countdown")}},
    {"lock-out-without-countdown", wLockOut,
     {QStringLiteral("the lock-out screen does not show its countdown (\"Retry in 3 seconds\" down to \"Retry now\"")},
     {QStringLiteral("\"Incorrect\""), QStringLiteral("\"Sorry\"")}},
    {"question-buttons-blank", wExitQuestion,
     {QStringLiteral("does not show the words of its answer \"Yes\""),
      QStringLiteral("does not show the words of its answer \"No\"")},
     {QStringLiteral("Are you sure")}},
    {"note-drawn-invisible", wNote, {QStringLiteral("CommentMemo of qm::TRecordEditor1Form does not show the note's words")},
     {}},
};

class PlantedFaultsOnXTest : public RealXFixture, public ::testing::WithParamInterface<TPlantedCase> {
protected:
    QProcessEnvironment ProgramEnvironment() const override
    {
        QProcessEnvironment env = XEnvironment();
        env.insert(QStringLiteral("QM_PLANT_FAULTS"), QLatin1String(GetParam().Fault));
        return env;
    }
    static bool IsContactPage(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordEditor1Form"); }

    // The failures a step reports, taken out of the test's own result.
    static QStringList FailuresOf(const std::function<void()>& step)
    {
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            step();
        }
        QStringList messages;
        for (int i = 0; i < failures.size(); ++i)
            messages << QString::fromStdString(failures.GetTestPartResult(i).message());
        return messages;
    }

    // To the window where the fault shows; then the step that looks at it.
    void ToTheFault(const QString& step, std::function<void()>* look)
    {
        TShownWindow first, main, grid, editor, page;
        if (GetParam().Where == wGrid || GetParam().Where == wLockOut) {
            StartProgramOnX(false, &first);
            if (HasFatalFailure())
                return;
            SeedOwnFaces(12);
            ASSERT_TRUE(SlideUntilWindow(first, IsGrid, QStringLiteral("the grid")));
            if (GetParam().Where == wGrid) {
                *look = [this, step] { ScreenShowsWindow(IsGrid, step); };
                return;
            }
            ASSERT_TRUE(ScreenShowsWindow(IsGrid, step + QStringLiteral("-grid"), &grid));
            ASSERT_TRUE(PickWrongFace(grid, step));
            *look = [this, step] { ScreenShowsWindow(IsLockOut, step); };
            return;
        }
        StartUnlockedOnX(&main);
        if (HasFatalFailure())
            return;
        if (GetParam().Where == wExitQuestion) {
            ASSERT_TRUE(ClickControl(main, QStringLiteral("NavLeftLayout"), IsExitQuestion, QStringLiteral("the exit question")));
            *look = [this, step] { ScreenShowsWindow(IsExitQuestion, step); };
            return;
        }
        ASSERT_TRUE(ClickThrough(main, QStringLiteral("Image79"), IsEditor, step + QStringLiteral("-editor"), &editor));
        ASSERT_TRUE(ClickThrough(editor, QStringLiteral("Page2Btn"), IsContactPage, step + QStringLiteral("-contact-page"),
                                 &page));
        const auto note = page.Control(QStringLiteral("CommentMemo"));
        ASSERT_TRUE(note);
        ASSERT_TRUE(ClickUntilWindow(
            note->center(),
            [](const TShownWindow& w) { return IsContactPage(w) && w.Focus == QLatin1String("CommentMemo"); },
            QStringLiteral("the note taking the keys")));
        X.Type(QString(24, QLatin1Char('x')));
        *look = [this, step] {
            ExpectWordsAt(IsContactPage, QStringLiteral("CommentMemo"), NoteWords(QString(12, QLatin1Char('x'))), step);
        };
    }
};

TEST_P(PlantedFaultsOnXTest, TheScreensReadingNamesIt)
{
    const QString step = QStringLiteral("planted-") + QLatin1String(GetParam().Fault);
    std::function<void()> look;
    ToTheFault(step, &look);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(look);
    const QStringList failures = FailuresOf(look);
    ReleaseClock(); // (held for the lock-out screen)
    ASSERT_EQ(failures.size(), 1) << "the step that looks at the window fails once: "
                                  << failures.join(QStringLiteral("\n---\n")).toStdString();
    std::cout << "[ caught   ] " << failures.first().toStdString() << std::endl;
    for (const QString& named : GetParam().Named)
        EXPECT_TRUE(failures.first().contains(named))
            << "the failure names \"" << named.toStdString() << "\": " << failures.first().toStdString();
    for (const QString& other : GetParam().NotNamed)
        EXPECT_FALSE(failures.first().contains(other))
            << "the failure names no other fault (\"" << other.toStdString() << "\"): " << failures.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, PlantedFaultsOnXTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TPlantedCase>& info) {
                             return QString::fromLatin1(info.param.Fault).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

} // namespace
