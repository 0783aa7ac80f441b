/*
 * Checks that MapToScreen puts a control's points and rectangles where the control is actually
 * drawn on the screen. The cases are a label on the scaled page, the window's own top bar, the
 * popup list of a combo box on the page, and a label on a page nested in the page, each at layout
 * scales 1.0, 0.8 and 1.25. Open sizes a window so its page gets the asked scale. Drawn gives the
 * expected screen point, and ExpectNear allows one pixel for rounding. A second test checks a page
 * that no view draws.
 */
#include "UiTestFixture.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenMapping.h"
#include "core/ui/TopBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace qm;
using qm::test::TPlainForm;

namespace {

class ScreenMappingTest : public qm::test::TUiTest {
protected:
    // A window whose page is drawn at the given scale under its top bar,
    // with a label on the page.
    std::unique_ptr<TPlainForm> Open(qreal scale)
    {
        auto form = std::make_unique<TPlainForm>();
        auto* label = new QLabel(QStringLiteral("a row"), form->ScaledArea()->Page());
        label->setObjectName(QStringLiteral("Row"));
        // The label starts at page point (40, 300), so its point (10, 5) is page point (50, 305),
        // which the first case expects.
        label->setGeometry(40, 300, 100, 30);
        form->show();
        const int bar = form->TopBar()->height();
        // The window is the top bar's height plus the design size times the scale, so the page
        // area below the bar is the design scaled. At 0.8 that is kDesignWidth * 0.8, rounded, by
        // bar + kDesignHeight * 0.8.
        form->setGeometry(30, 20, qRound(kDesignWidth * scale), bar + qRound(kDesignHeight * scale));
        // Runs pending events so the new geometry is applied before the test reads the layout
        // scale.
        QCoreApplication::processEvents();
        return form;
    }
    // Where a point of the page is drawn: the page's area is an ordinary
    // part of the window, and the page is drawn in it at the layout scale.
    static QPointF Drawn(TScaledArea* area, const QPointF& inPage)
    {
        // The area's global origin plus the page point times the scale. At scale 0.8, page point
        // (50, 305) lands 40 and 244 pixels from the area's top left.
        return QPointF(area->mapToGlobal(QPoint(0, 0))) + inPage * area->LayoutScale();
    }
    static void ExpectNear(const QPoint& got, const QPointF& want)
    {
        // One pixel of slack, since scaled positions are rounded to whole pixels.
        EXPECT_LE(std::abs(got.x() - want.x()), 1.0) << got.x() << " vs " << want.x();
        EXPECT_LE(std::abs(got.y() - want.y()), 1.0) << got.y() << " vs " << want.y();
    }
};

} // namespace

TEST_F(ScreenMappingTest, ControlsStandWhereTheyAreDrawn)
{
    struct TCase {
        const char* Name;
        // the control, where its point (10, 5) is drawn on the screen, and
        // at what scale it is drawn
        std::function<QWidget*(TPlainForm&)> Control;
        std::function<QPointF(TPlainForm&)> Expected;
        std::function<qreal(TPlainForm&)> Scale;
    };
    const auto pageScale = [](TPlainForm& f) { return f.LayoutScale(); };
    const TCase cases[] = {
        {"a control on the page",
         [](TPlainForm& f) { return f.FindControl<QWidget*>(QStringLiteral("Row")); },
         [](TPlainForm& f) { return Drawn(f.ScaledArea(), QPointF(50, 305)); }, pageScale},
        {"a control of the window itself", [](TPlainForm& f) -> QWidget* { return f.TopBar(); },
         [](TPlainForm& f) { return QPointF(f.TopBar()->mapToGlobal(QPoint(10, 5))); },
         [](TPlainForm&) { return 1.0; }},
        {"the list a box on the page opens on it",
         [](TPlainForm& f) -> QWidget* {
             auto* box = new QComboBox(f.ScaledArea()->Page());
             box->addItems({QStringLiteral("one"), QStringLiteral("two")});
             box->setGeometry(40, 100, 120, 30);
             box->show();
             box->showPopup();
             QCoreApplication::processEvents();
             // The popup's window, not the box, is the control whose mapping is checked.
             return box->view()->window();
         },
         [](TPlainForm& f) {
             auto* box = f.ScaledArea()->Page()->findChild<QComboBox*>();
             const QGraphicsProxyWidget* list = box->view()->window()->graphicsProxyWidget();
             // The popup is expected to be drawn through a proxy in the page's scene, so mapping
             // into the page's proxy gives its point in page coordinates.
             const QPointF inPage = list->mapToItem(f.ScaledArea()->Page()->graphicsProxyWidget(), QPointF(10, 5));
             return Drawn(f.ScaledArea(), inPage);
         },
         pageScale},
        {"a control on a page drawn on a page",
         [](TPlainForm& f) -> QWidget* {
             auto* inner = new TScaledArea(f.ScaledArea()->Page());
             inner->setGeometry(20, 40, 180, 263); // half the design: drawn at half scale
             auto* label = new QLabel(QStringLiteral("inner"), inner->Page());
             label->setGeometry(100, 200, 60, 20);
             inner->show();
             QCoreApplication::processEvents();
             return label;
         },
         [](TPlainForm& f) {
             auto* inner = f.ScaledArea()->Page()->findChild<TScaledArea*>();
             // The inner area sits at (20, 40) on the page, and point (10, 5) of the label at
             // (100, 200) is (110, 205) on the inner page. That point is scaled by the inner
             // scale, then drawn at the outer one.
             return Drawn(f.ScaledArea(), QPointF(20, 40) + QPointF(110, 205) * inner->LayoutScale());
         },
         [](TPlainForm& f) {
             // The scales multiply: 0.8 outside and about 0.5 inside draw the label at about 0.4.
             return f.LayoutScale() * f.ScaledArea()->Page()->findChild<TScaledArea*>()->LayoutScale();
         }},
    };
    for (const qreal scale : {1.0, 0.8, 1.25}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << " at scale " << scale);
            // Each case gets a fresh window, so controls added by earlier cases are gone.
            auto form = Open(scale);
            ASSERT_NEAR(form->LayoutScale(), scale, 0.01);
            QWidget* control = c.Control(*form);
            ASSERT_NE(control, nullptr);
            const QPointF want = c.Expected(*form);
            ExpectNear(MapToScreen(control, QPoint(10, 5)), want);
            // a part of the control: the whole pixels that cover it where
            // it is drawn, scaled with it
            const QRect part = MapToScreen(control, QRect(10, 5, 40, 20));
            ExpectNear(part.topLeft(), want);
            const qreal k = c.Scale(*form);
            // Whole pixels covering the part may add up to one pixel at each edge. At 1.25 the
            // 40-wide part is 50 to 52 pixels.
            EXPECT_GE(part.width(), 40 * k - 0.01);
            EXPECT_LE(part.width(), 40 * k + 2);
            EXPECT_GE(part.height(), 20 * k - 0.01);
            EXPECT_LE(part.height(), 20 * k + 2);
        }
    }
}

TEST_F(ScreenMappingTest, APageNoViewDrawsIsNowhereOnTheScreen)
{
    QGraphicsScene scene;
    auto* page = new QWidget;
    page->resize(100, 100);
    auto* label = new QLabel(page);
    label->setGeometry(10, 10, 20, 20);
    scene.addWidget(page);
    // With no view there is no screen place, so a rectangle maps to an empty one, while a point
    // falls back to plain mapToGlobal.
    EXPECT_TRUE(MapToScreen(label, label->rect()).isEmpty());
    EXPECT_EQ(MapToScreen(label, QPoint(1, 2)), label->mapToGlobal(QPoint(1, 2)));
}
