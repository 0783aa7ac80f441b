// The swipes between groups: the tracker's rules without a window, then
// touch, touchpad and mouse input delivered to the main window the way the
// window system delivers it (through its window, the scaled view and the
// list).
#include "RecordsFixture.h"
#include "records/main/PathCells.h"
#include "records/main/PositionDialog.h"
#include "records/main/RecordsForm.h"
#include "records/main/SwipeTracker.h"
#include "core/ui/ScaledArea.h"

#include <QListView>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <vector>

using namespace qm;

namespace {

// ---- the tracker -----------------------------------------------------------------------

// A drag from (0,0) through the points, released at the last one.
struct TDragCase {
    const char* What;
    std::vector<QPointF> Path;
    TSwipeStep Step;
    TDragAxis Axis; // the axis at the release
    qreal Scrolled; // what the list scrolled by in all
};

TEST(SwipeTracker, DragsKeepToOneAxisOnceOutsideATapsSlack)
{
    const std::vector<TDragCase> cases = {
        {"a tap", {{0, 0}}, ssNone, daUndecided, 0},
        {"within the slack", {{20, 5}, {30, 30}}, ssNone, daUndecided, 0},
        {"left beyond the slack", {{-10, 1}, {-31, 2}}, ssLeft, daHorizontal, 0},
        {"right, released in one step", {{80, 10}}, ssRight, daHorizontal, 0},
        {"right at twice the height", {{62, 31}}, ssRight, daHorizontal, 0},
        {"slanting more than that", {{61, 31}}, ssNone, daUndecided, 0},
        {"a diagonal", {{31, 31}}, ssNone, daUndecided, 0},
        {"a diagonal that turns sideways", {{31, 31}, {90, 40}}, ssRight, daHorizontal, 0},
        {"sideways, back into the slack", {{-60, 0}, {-20, 0}}, ssNone, daHorizontal, 0},
        {"sideways, then down: still a swipe", {{-50, 0}, {-50, 120}}, ssLeft, daHorizontal, 0},
        {"down scrolls from where it turned", {{5, 31}, {5, 80}, {10, 200}}, ssNone, daVertical, -169},
        {"up, then sideways: no swipe", {{0, -40}, {0, -60}, {200, -60}}, ssNone, daVertical, 20},
    };
    for (const TDragCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSwipeTracker t;
        const QPointF origin(500, 400);
        t.DragBegin(origin);
        qreal scrolled = 0;
        for (std::size_t i = 0; i + 1 < c.Path.size(); ++i) {
            qreal by = 0;
            t.DragMove(origin + c.Path[i], by);
            scrolled += by;
        }
        qreal by = 0;
        EXPECT_EQ(t.DragMove(origin + c.Path.back(), by), c.Axis);
        scrolled += by;
        EXPECT_DOUBLE_EQ(scrolled, c.Scrolled);
        EXPECT_EQ(t.DragEnd(origin + c.Path.back()), c.Step);
        EXPECT_EQ(t.DragAxis(), daNone);
        qreal none = 0;
        EXPECT_EQ(t.DragMove(origin + QPointF(300, 0), none), daNone); // a hover after it
        EXPECT_EQ(none, 0);
    }
}

// One wheel event: its angle delta, phase, time and pixel delta (none for a
// wheel, and for a touchpad through libinput).
struct TWheel {
    int X;
    int Y;
    qint64 Ms;
    Qt::ScrollPhase Phase = Qt::NoScrollPhase;
    QPoint Pixels = {};
};

TEST(SwipeTracker, HorizontalScrollingIsOneStepPerGesture)
{
    // a touchpad's two-finger scroll on X11: a run of small deltas, no phases
    const auto run = [](int x, int y, int count, qint64 from, qint64 every = 10,
                        Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        std::vector<TWheel> events;
        for (int i = 0; i < count; ++i)
            events.push_back({x, y, from + i * every, phase});
        return events;
    };
    // the same with pixel deltas beside the angle deltas (eight to a pixel)
    const auto pixels = [&run](int px, int py, int count, qint64 from) {
        std::vector<TWheel> events = run(px * 8, py * 8, count, from);
        for (TWheel& w : events)
            w.Pixels = QPoint(px, py);
        return events;
    };
    const auto join = [](std::vector<TWheel> a, const std::vector<TWheel>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* What;
        std::vector<TWheel> Events;
        std::vector<TSwipeStep> Steps;
        int Swallowed;
    } cases[] = {
        {"fingers to the left (scrolling right)", run(-40, 2, 30, 1000), {ssRight}, 30},
        {"fingers to the right (scrolling left)", run(40, -3, 30, 1000), {ssLeft}, 30},
        {"too short", run(-40, 0, 8, 1000), {}, 8},
        {"two swipes with a pause", join(run(-40, 0, 20, 1000), run(40, 0, 20, 1500)), {ssRight, ssLeft}, 40},
        {"a pause of 200 ms joins", join(run(-40, 0, 5, 1000), run(-40, 0, 5, 1240)), {ssRight}, 10},
        {"a pause of 201 ms parts", join(run(-40, 0, 5, 1000), run(-40, 0, 5, 1241)), {}, 10},
        {"vertical scrolling drifting sideways", run(12, -40, 60, 1000), {}, 0},
        {"slanting more than twice as wide as high", run(30, 16, 40, 1000), {}, 40},
        {"a tilt wheel, one notch", run(-120, 0, 1, 1000), {ssRight}, 1},
        {"a tilt wheel, one notch the other way", run(120, 0, 1, 1000), {ssLeft}, 1},
        {"a tilt wheel, three quick notches", run(-120, 0, 3, 1000, 150), {ssRight, ssRight, ssRight}, 3},
        {"a tilt wheel, notches there and back", join(run(-120, 0, 1, 1000), run(120, 0, 1, 1050)),
         {ssRight, ssLeft}, 2},
        {"a tilt wheel, slow notches", run(120, 0, 3, 1000, 900), {ssLeft, ssLeft, ssLeft}, 3},
        {"a touchpad with pixels", pixels(-5, 0, 30, 1000), {ssRight}, 30},
        {"a touchpad with pixels, whole notches", pixels(-15, 0, 10, 1000), {ssRight}, 10},
        {"a touchpad with pixels, too short", pixels(-5, 0, 8, 1000), {}, 8},
        {"a stream begun by a whole notch", join(run(-120, 0, 1, 1000), run(-40, 0, 30, 1010)), {ssRight}, 31},
        {"whole notches within a stream", join(run(-40, 0, 3, 1000), run(-120, 0, 4, 1030)), {ssRight}, 7},
        {"a vertical wheel", run(0, -120, 10, 1000, 150), {}, 0},
        {"phases: begin, updates, end",
         join(join({{0, 0, 1000, Qt::ScrollBegin}}, run(-60, 0, 10, 1010, 10, Qt::ScrollUpdate)),
                                            {{0, 0, 1200, Qt::ScrollEnd}}),
         {ssRight}, 10},
        {"momentum after the end steps no more",
         join(join({{0, 0, 1000, Qt::ScrollBegin}}, run(-20, 0, 3, 1010, 10, Qt::ScrollUpdate)),
              {{0, 0, 1050, Qt::ScrollEnd}, {-300, 0, 1060, Qt::ScrollMomentum}, {0, 0, 1070, Qt::ScrollEnd}}),
         {}, 4},
        {"a new begin without a pause",
         join(join({{0, 0, 1000, Qt::ScrollBegin}}, run(-60, 0, 10, 1010, 10, Qt::ScrollUpdate)),
              join({{0, 0, 1110, Qt::ScrollBegin}}, run(-60, 0, 10, 1120, 10, Qt::ScrollUpdate))),
         {ssRight, ssRight}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSwipeTracker t;
        std::vector<TSwipeStep> steps;
        int swallowed = 0;
        for (std::size_t i = 0; i < c.Events.size(); ++i) {
            const TWheel& w = c.Events[i];
            bool swallow = false;
            const TSwipeStep step = t.Wheel(QPoint(w.X, w.Y), w.Pixels, w.Phase, w.Ms, swallow);
            if (step != ssNone)
                steps.push_back(step);
            swallowed += swallow ? 1 : 0;
        }
        EXPECT_EQ(steps, c.Steps);
        EXPECT_EQ(swallowed, c.Swallowed);
    }
}

TEST(SwipeTracker, APanGestureIsOneStepBetweenItsBeginAndEnd)
{
    const struct {
        const char* What;
        std::vector<QPointF> Deltas;
        std::vector<TSwipeStep> Steps;
    } cases[] = {
        {"to the left", {{-20, 1}, {-20, 0}, {-21, 2}, {-40, 0}}, {ssLeft}},
        {"to the right", {{30, 0}, {30, 0}, {30, 0}}, {ssRight}},
        {"too short", {{-20, 0}, {-20, 0}}, {}},
        {"up", {{3, -30}, {2, -30}, {1, -40}}, {}},
        {"slanting", {{40, 25}, {40, 25}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSwipeTracker t;
        for (int gesture = 0; gesture < 2; ++gesture) { // each gesture anew
            t.PanBegin();
            std::vector<TSwipeStep> steps;
            for (const QPointF& d : c.Deltas)
                if (const TSwipeStep s = t.Pan(d); s != ssNone)
                    steps.push_back(s);
            t.PanEnd();
            EXPECT_EQ(steps, c.Steps);
        }
    }
}

// ---- on the main window -------------------------------------------------------------------

class SwipeFormTest : public test::TRecordsTest {
public:
    void SetUp() override
    {
        test::TRecordsTest::SetUp();
        // group 4 is long enough to scroll; its first row opens without a challenge
        Opened = Add({QStringLiteral("Tax office"), 4, 1, imDef, QStringLiteral("https://tax.example")});
        Add({QStringLiteral("Far down"), 4, 57});
        Form = OpenForm<TRecordsForm>();
        Form->SetCurrentGroup(4);
        ASSERT_EQ(Form->List().Count(), 57);
        Window = Form->windowHandle();
        ASSERT_NE(Window, nullptr);
    }
    void TearDown() override
    {
        // the window before its page: Qt's proxy crashes when a page whose
        // control has the focus is deleted on its own
        delete Form;
        test::TRecordsTest::TearDown();
    }
    QListView* Grid() const { return Form->PathsGrid(); }
    QScrollBar* Bar() const { return Grid()->verticalScrollBar(); }
    // A point of the list (its viewport's coordinates) in the window's:
    // through the page, the scene the page is shown in, and its view.
    QPoint InWindow(const QPointF& listPoint) const
    {
        const TScaledArea* area = Form->ScaledArea();
        const QPointF onPage = Grid()->viewport()->mapTo(area->Page(), listPoint);
        return area->viewport()->mapTo(Form, area->mapFromScene(onPage));
    }
    // The middle of the first row's name, in the window.
    QPoint OnFirstName() const
    {
        const QRect row = Grid()->visualRect(Grid()->model()->index(0, 0));
        return InWindow(QPointF(row.width() * 0.4, row.center().y()));
    }
    // Moves from `from` to `to` in steps, each delivered as `move` does.
    static std::vector<QPoint> Path(const QPoint& from, const QPoint& to, int steps = 6)
    {
        std::vector<QPoint> points;
        for (int i = 1; i <= steps; ++i)
            points.push_back(from + (to - from) * i / steps);
        return points;
    }
    void Touch(const QPoint& from, const QPoint& to)
    {
        QTest::touchEvent(Window, TouchScreen).press(0, from, Window);
        for (const QPoint& p : Path(from, to))
            QTest::touchEvent(Window, TouchScreen).move(0, p, Window);
        QTest::touchEvent(Window, TouchScreen).release(0, to, Window);
        Clock.Advance(1000); // apart from the next touch: no double tap
        Flush();
    }
    void Mouse(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(Window, Qt::LeftButton, {}, from);
        for (const QPoint& p : Path(from, to))
            QTest::mouseMove(Window, p);
        QTest::mouseRelease(Window, Qt::LeftButton, {}, to);
        Flush();
    }
    // A touchpad's scroll: count wheel events of (dx, dy) pixels, 10 ms
    // apart from startMs, with the angle deltas X11 gives beside them.
    void Scroll(int dx, int dy, int count, qint64 startMs)
    {
        const QPoint at = OnFirstName();
        for (int i = 0; i < count; ++i) {
            QWheelEvent e(at, Window->mapToGlobal(at), QPoint(dx, dy), QPoint(dx, dy) * 8, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, TouchPad);
            e.setTimestamp(ulong(startMs + 10 * i));
            QCoreApplication::sendEvent(Window, &e);
        }
        Flush();
    }
    // A tilt wheel's notches: count wheel events of whole notches (dx of
    // them to the right when positive), every ms apart from startMs, from
    // the mouse, with no pixel delta.
    void Tilt(int notches, int count, qint64 startMs, qint64 every)
    {
        const QPoint at = OnFirstName();
        for (int i = 0; i < count; ++i) {
            QWheelEvent e(at, Window->mapToGlobal(at), QPoint(), QPoint(-notches * 120, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                          QPointingDevice::primaryPointingDevice());
            e.setTimestamp(ulong(startMs + every * i));
            QCoreApplication::sendEvent(Window, &e);
        }
        Flush();
    }
    // A touchpad's swipe gesture: a begin, pans of delta, an end.
    void Pan(const QPointF& delta, int count)
    {
        const QPoint at = OnFirstName();
        const auto send = [&](Qt::NativeGestureType type, const QPointF& d) {
            QNativeGestureEvent e(type, TouchPad, 3, at, at, Window->mapToGlobal(at), 0, d);
            QCoreApplication::sendEvent(Window, &e);
        };
        send(Qt::BeginNativeGesture, {});
        for (int i = 0; i < count; ++i)
            send(Qt::PanNativeGesture, delta);
        send(Qt::EndNativeGesture, {});
        Flush();
    }

    QPointingDevice* TouchScreen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QPointingDevice* TouchPad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
    TRecordsForm* Form = nullptr;
    QWindow* Window = nullptr;
    int Opened = -1;
};

// A swipe or a drag across the list moves one group, as the Left and Right
// keys do; a vertical drag scrolls the list instead and a tap opens the row,
// with a finger on a touch screen and with the mouse.
TEST_F(SwipeFormTest, TouchAndMouseDragsSwipeScrollAndTap)
{
    using TInput = void (SwipeFormTest::*)(const QPoint&, const QPoint&);
    const struct {
        const char* What;
        TInput Input;
    } inputs[] = {{"touch", &SwipeFormTest::Touch}, {"mouse", &SwipeFormTest::Mouse}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.What);
        const auto drag = [&](const QPoint& by) {
            const QPoint from = OnFirstName();
            (this->*input.Input)(from, from + by);
        };
        const auto dragMiddle = [&](const QPoint& by) { // where rows are, however far it scrolled
            const QPoint from = InWindow(QPointF(Grid()->viewport()->rect().center()));
            (this->*input.Input)(from, from + by);
        };
        Form->SetCurrentGroup(4);
        Bar()->setValue(0);
        Browser.Shown.clear();

        drag(QPoint(-120, 8));
        EXPECT_EQ(Form->CurrentGroup(), 3);
        drag(QPoint(120, -8));
        EXPECT_EQ(Form->CurrentGroup(), 4);
        drag(QPoint(120, 0));
        EXPECT_EQ(Form->CurrentGroup(), 5);
        Form->SetCurrentGroup(4);
        drag(QPoint(25, 0)); // within a tap's slack: a tap, which opens the row
        EXPECT_EQ(Form->CurrentGroup(), 4);
        EXPECT_EQ(Browser.Shown.size(), 1u);
        EXPECT_TRUE(Form->isVisible());
        drag(QPoint(0, 0));
        EXPECT_EQ(Browser.Shown.size(), 2u);
        EXPECT_EQ(Form->CurrentGroup(), 4);

        // up: the rows follow the finger; the group stays
        ASSERT_EQ(Bar()->value(), 0);
        drag(QPoint(6, -150)); // a touch here soon after the taps comes as a double tap

        EXPECT_EQ(Form->CurrentGroup(), 4);
        EXPECT_GT(Bar()->value(), 60);
        const int scrolled = Bar()->value();
        dragMiddle(QPoint(-4, 100)); // and back down a little
        EXPECT_LT(Bar()->value(), scrolled);
        EXPECT_GT(Bar()->value(), 0);
        EXPECT_EQ(Form->CurrentGroup(), 4);
        EXPECT_EQ(Browser.Shown.size(), 2u); // drags open nothing
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    }
    // from 0 and 9 round the ring
    Form->SetCurrentGroup(0);
    const QPoint from = OnFirstName();
    Mouse(from, from + QPoint(-120, 0));
    EXPECT_EQ(Form->CurrentGroup(), 9);
    Mouse(from, from + QPoint(120, 0));
    EXPECT_EQ(Form->CurrentGroup(), 0);
    // from group 3 to the list of group 4, which shows from its top
    Form->SetCurrentGroup(3);
    Touch(from, from + QPoint(140, -10));
    EXPECT_EQ(Form->CurrentGroup(), 4);
    EXPECT_EQ(PathCells::NameOf(Form->List().Cell(0)), QStringLiteral("Tax office"));
    EXPECT_FALSE(test::SaveScreenshot(Form, QStringLiteral("RecordsForm-SwipedToGroup4")).isEmpty());
}

// A touchpad's horizontal two-finger scroll moves one group per gesture,
// however long; its vertical scroll scrolls the list; its swipe gesture
// moves one group too.
TEST_F(SwipeFormTest, TouchpadScrollingAndSwipes)
{
    Bar()->setValue(0);
    Scroll(-6, 0, 40, 10000); // fingers to the left: scrolling to the right
    EXPECT_EQ(Form->CurrentGroup(), 5);
    Scroll(-6, 1, 40, 11000); // another gesture after a pause
    EXPECT_EQ(Form->CurrentGroup(), 6);
    Scroll(6, 0, 40, 12000);
    EXPECT_EQ(Form->CurrentGroup(), 5);
    Scroll(-2, 0, 5, 13000); // a brush: too short
    EXPECT_EQ(Form->CurrentGroup(), 5);

    Form->SetCurrentGroup(4);
    Scroll(1, -8, 30, 14000); // down the list, a little sideways
    EXPECT_EQ(Form->CurrentGroup(), 4);
    EXPECT_GT(Bar()->value(), 0);

    Pan(QPointF(-25, 1), 6);
    EXPECT_EQ(Form->CurrentGroup(), 3);
    Pan(QPointF(25, 0), 6);
    EXPECT_EQ(Form->CurrentGroup(), 4);
    Pan(QPointF(0, 25), 6);
    EXPECT_EQ(Form->CurrentGroup(), 4);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// Each notch of a tilt wheel moves one group, however quick the notches
// come, while a touchpad's scroll moves one per gesture.
TEST_F(SwipeFormTest, ATiltWheelMovesOneGroupPerNotch)
{
    Tilt(1, 1, 10000, 0); // tilted to the right: the group after
    EXPECT_EQ(Form->CurrentGroup(), 5);
    Tilt(-1, 1, 11000, 0);
    EXPECT_EQ(Form->CurrentGroup(), 4);
    Tilt(1, 3, 12000, 60); // three quick notches
    EXPECT_EQ(Form->CurrentGroup(), 7);
    Tilt(1, 3, 12200, 60); // round the ring
    EXPECT_EQ(Form->CurrentGroup(), 0);
    Scroll(-6, 0, 40, 14000); // a touchpad's gesture between them
    EXPECT_EQ(Form->CurrentGroup(), 1);
    Tilt(-1, 1, 15000, 0);
    EXPECT_EQ(Form->CurrentGroup(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// While the position dialog covers the list, nothing swipes.
TEST_F(SwipeFormTest, NoSwipeThroughThePositionDialog)
{
    const QRect row = Grid()->visualRect(Grid()->model()->index(0, 0));
    const QPoint onNumber = InWindow(QPointF(10, row.center().y()));
    QTest::mousePress(Window, Qt::LeftButton, {}, onNumber);
    Clock.Advance(TRecordsForm::PosIntervalMs); // the long press opens the dialog
    ASSERT_TRUE(Form->PosLayout()->isVisible());
    QTest::mouseRelease(Window, Qt::LeftButton, {}, onNumber);
    Scroll(-6, 0, 40, 10000);
    Pan(QPointF(-25, 0), 6);
    EXPECT_EQ(Form->CurrentGroup(), 4);
    Form->ClosePosDialog();
    Scroll(-6, 0, 40, 11000);
    EXPECT_EQ(Form->CurrentGroup(), 5);
}

} // namespace
