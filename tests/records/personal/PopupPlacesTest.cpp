// The pop-ups of the personal editor open at the controls that opened them,
// wherever the window's page is drawn: at the design size and scaled.
#include "../cards/CardWindowsFixture.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/TopBar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <optional>

using namespace qm;

namespace {

using F = TPersonalInfoEditorForm;

class PopupPlacesTest : public test::TCardWindowsTest {
protected:
    // The editor at the top left of the screen, its page drawn at the given
    // scale under the top bar.
    F* OpenAtScale(qreal scale)
    {
        auto* form = new F;
        Forms.emplace_back(form);
        form->show();
        Flush();
        const int bar = form->TopBar()->height();
        form->setGeometry(0, 0, qRound(kDesignWidth * scale), bar + qRound(kDesignHeight * scale));
        Flush();
        return form;
    }

    // Where a point of a control on the page is drawn on the screen: the
    // page's area is an ordinary part of the window, and the page is drawn
    // in it at the window's layout scale.
    static QPoint Drawn(F* form, const QWidget* control, const QPointF& at)
    {
        TScaledArea* area = form->ScaledArea();
        const QPointF inPage = QPointF(control->mapTo(area->Page(), QPoint(0, 0))) + at;
        return area->mapToGlobal(QPoint(0, 0)) + (inPage * area->LayoutScale()).toPoint();
    }
    // Where a pop-up stands on the screen: a window of its own, or drawn on
    // the page when the page keeps it (as it keeps the pop-ups of its own
    // controls).
    static QPoint Shown(F* form, QWidget* popup)
    {
        if (QGraphicsProxyWidget* proxy = popup->graphicsProxyWidget()) {
            const QPointF inPage = proxy->mapToItem(form->ScaledArea()->Page()->graphicsProxyWidget(), QPointF(0, 0));
            TScaledArea* area = form->ScaledArea();
            return area->mapToGlobal(QPoint(0, 0)) + (inPage * area->LayoutScale()).toPoint();
        }
        return popup->geometry().topLeft();
    }

    // The pop-up that is up: a window of its own is the application's active
    // pop-up; one the page keeps is a visible pop-up window drawn on the page.
    static QWidget* OpenPopup()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup)
                return w;
        return nullptr;
    }

    // Clicks through the window, as the mouse does: on the page's view where
    // the control is drawn.
    static void Click(F* form, const QWidget* control, const QPointF& at)
    {
        QWidget* viewport = form->ScaledArea()->viewport();
        const QPointF global(Drawn(form, control, at));
        const QPointF local = viewport->mapFromGlobal(global);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        }
    }
    static void ContextClick(F* form, const QWidget* control, const QPointF& at)
    {
        QWidget* viewport = form->ScaledArea()->viewport();
        const QPoint global = Drawn(form, control, at);
        QContextMenuEvent e(QContextMenuEvent::Mouse, viewport->mapFromGlobal(global), global);
        QCoreApplication::sendEvent(viewport, &e);
    }

    // The screen as it shows now: every window of the program, and the
    // pop-ups on top.
    static QImage Screen()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QImage shot(screen->geometry().size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::darkGray);
        QPainter p(&shot);
        // the windows, then the pop-ups over them
        for (const bool popups : {false, true}) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->graphicsProxyWidget() || (w->windowType() == Qt::Popup) != popups)
                    continue;
                p.drawPixmap(w->geometry().topLeft(), w->grab());
            }
        }
        return shot;
    }

    static void SaveScreen(const QImage& screen, const QString& name)
    {
        const QString dir = test::BinaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(screen.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    std::vector<std::unique_ptr<F>> Forms;
};

struct TPopupCase {
    const char* Name;
    // The control the pop-up belongs to, and the point of it the pop-up's
    // top left stands at.
    std::function<QWidget*(F*)> Control;
    std::function<QPointF(QWidget*)> Anchor;
    // Opens the pop-up; a menu that runs its own loop is looked at in it.
    std::function<void(F*, QWidget*)> Open;
};

} // namespace

TEST_F(PopupPlacesTest, EveryPopupOpensAtItsControlAtEveryScale)
{
    const auto genderChoice = [](F* form) { return form->FindControl<QWidget*>(QStringLiteral("GenderCB")); };
    const TPopupCase cases[] = {
        {"gender menu", genderChoice, [](QWidget* c) { return QPointF(0, c->height()); },
         [](F* form, QWidget* c) { Click(form, c, QPointF(c->width() / 2.0, c->height() / 2.0)); }},
        {"calendar of the date of birth", [](F* form) -> QWidget* { return form->DOBEdit(); },
         [](QWidget* c) { return QPointF(0, c->height()); },
         [](F* form, QWidget* c) { Click(form, c, QPointF(c->width() - 6, c->height() / 2.0)); }},
        {"menu of a field", [](F* form) -> QWidget* { return form->Edit(F::pfCity); },
         [](QWidget* c) { return QPointF(12, c->height() / 2.0); },
         [](F* form, QWidget* c) {
             // a right click goes to the window under the mouse
             form->activateWindow();
             Flush();
             form->ScaledArea()->FocusControl(c);
             ContextClick(form, c, QPointF(12, c->height() / 2.0));
         }},
    };
    for (const qreal scale : {1.0, 0.8, 1.25}) {
        F* form = OpenAtScale(scale);
        ASSERT_NEAR(form->LayoutScale(), scale, 0.01);
        for (const TPopupCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << " at scale " << scale);
            QWidget* control = c.Control(form);
            ASSERT_NE(control, nullptr);
            std::optional<QPoint> shown;
            QImage screen;
            // the pop-up is looked at as soon as it is up, also inside a
            // menu's own loop
            QTimer look;
            look.setInterval(0);
            QObject::connect(&look, &QTimer::timeout, [&] {
                QWidget* popup = OpenPopup();
                if (!popup)
                    return;
                look.stop();
                shown = Shown(form, popup);
                screen = Screen();
                popup->close();
            });
            look.start();
            c.Open(form, control);
            for (int i = 0; i < 20 && !shown; ++i)
                QCoreApplication::processEvents();
            look.stop();
            ASSERT_TRUE(shown.has_value());
            const QPoint expected = Drawn(form, control, c.Anchor(control));
            EXPECT_LE(std::abs(shown->x() - expected.x()), 2) << shown->x() << " vs " << expected.x();
            EXPECT_LE(std::abs(shown->y() - expected.y()), 2) << shown->y() << " vs " << expected.y();
            if (scale > 1) // pictured once, scaled
                SaveScreen(screen, QStringLiteral("popup-") +
                                       QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('-')));
        }
        Forms.clear();
        Flush();
    }
}
