// The swipe between groups with the real pointer on a plain X server: a
// press, a drag sideways across the list and a release turn the groups as
// the Left and Right keys do (to the right: the next group; to the left:
// the one before, round from the first to the last and back); a drag up or
// down leaves the group as it is, and no drag opens a destination; each
// notch of a tilt wheel turns one group. After
// each drag the screen is read as a user reads it: the group's rows, its
// title above the list, and its button chosen in the group bar, each
// compared with the test's own rendering.
#include "RealXFixture.h"
#include "ScreenMarks.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "core/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace qm;
using namespace qm::test;

namespace {

class SwipeOnXTest : public RealXFixture {
protected:
    // Two destinations in the first group, two in the second and one in
    // the last.
    void SeedVault() override
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral(
            "INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID, LASTUPDATED, ISMANUAL, ISDEFAULT, COMMANDTEXT, "
            "COMMANDTEXT2, CT2ENCRYPTED) VALUES "
            "('Alpha one', 0, 1, 'SWIPE1', 45000.5, 1, 0, '', '', 1), "
            "('Alpha two', 0, 2, 'SWIPE2', 45000.5, 1, 0, '', '', 1), "
            "('Beta one', 1, 1, 'SWIPE3', 45000.5, 1, 0, '', '', 1), "
            "('Beta two', 1, 2, 'SWIPE4', 45000.5, 1, 0, '', '', 1), "
            "('Omega one', 9, 1, 'SWIPE5', 45000.5, 1, 0, '', '', 1)"));
    }

    // A press on the list's first row, a drag by (dx, dy) in steps as a hand
    // moves, and a release.
    void Drag(const TShownWindow& main, int dx, int dy)
    {
        ASSERT_FALSE(main.Rows.isEmpty()) << "the list shows no row to drag across";
        const QPoint from = main.Rows.first().Rect.center();
        X.Press(from);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
            X.MoveTo(from + QPoint(dx * i / kSteps, dy * i / kSteps));
        X.Release(from + QPoint(dx, dy));
    }

    static QStringList AllNames()
    {
        return {QStringLiteral("Alpha one"), QStringLiteral("Alpha two"), QStringLiteral("Beta one"),
                QStringLiteral("Beta two"), QStringLiteral("Omega one")};
    }
    // The names the list holds (as the program reports its rows; the empty
    // places left out).
    static QStringList ListedNames(const TShownWindow& w)
    {
        QStringList names;
        for (const TShownRow& row : w.Rows)
            if (const QString name = row.Text.section(QStringLiteral("##**##"), 0, 0); !name.isEmpty()) // name##**##id
                names << name;
        return names;
    }
    // The groups' titles, group 0 first: its name in the groups' order (the
    // first group is "Popular Destinations" outside group mode too).
    QStringList GroupTitles() const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        QStringList titles;
        auto st = db.Prepare(QStringLiteral("SELECT NAME FROM GROUPS ORDER BY POS"));
        while (st.Next())
            titles << st.Text(0);
        return titles;
    }

    // Whether the title above the list reads the group's title: the screen
    // there is like the test's rendering of it (DejaVu Sans Bold of 16
    // design pixels in the program's ink), and more like it than like any
    // other group's title; why not in *why.
    bool TitleShows(const TShownWindow& main, int group, QString* why) const
    {
        const QStringList titles = GroupTitles();
        const auto place = main.Control(QStringLiteral("GroupNameLabel"));
        if (!place || group >= titles.size()) {
            *why = QStringLiteral("the main window shows no title above its list");
            return false;
        }
        const QImage shot = X.Screen(place->adjusted(-6, -6, 6, 6));
        const qreal scale = main.ControlScale(QStringLiteral("GroupNameLabel"));
        const QString images = BinaryDir() + QStringLiteral("/bin/images");
        double wanted = 0, best = 0;
        QString shown;
        for (int i = 0; i < titles.size(); ++i) {
            const double l = FindMark(shot, TMark::OfText(titles.at(i), 16, true, Theme::Ink), scale, images).Likeness;
            if (i == group)
                wanted = l;
            else if (l > best) {
                best = l;
                shown = titles.at(i);
            }
        }
        if (wanted >= 0.6 && wanted >= best + 0.05)
            return true;
        const QString file = ShotFolder() + QStringLiteral("/%1-title-group-%2.png").arg(Mode).arg(group);
        shot.save(file);
        *why = QStringLiteral("the title above the list reads %1 where \"%2\" belongs (the screen there is %3% like a "
                              "rendering of \"%2\"; the program's label holds \"%4\"; the screen: %5)")
                   .arg(best > wanted && best >= 0.6
                            ? QStringLiteral("\"%1\" (%2% like it)").arg(shown).arg(best * 100, 0, 'f', 0)
                            : QStringLiteral("none of the groups' titles"),
                        titles.at(group))
                   .arg(wanted * 100, 0, 'f', 0)
                   .arg(TitleText(main), file);
        return false;
    }
    // The text the program reports for its title label.
    static QString TitleText(const TShownWindow& main)
    {
        for (const QJsonValue& v : main.Controls) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("name")).toString() == QLatin1String("GroupNameLabel"))
                return o.value(QStringLiteral("text")).toString();
        }
        return {};
    }

    // A button of the group bar as the test draws it: a rounded tile (the
    // chosen one darker, its mark white) with its number, or the star of
    // the first group.
    static QImage GroupButtonDrawn(int index, bool chosen, const QSize& size, QRgb ground)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(ground);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size.width() / 24.0, size.height() / 32.0);
        const QRectF body(0.5, 0.5, 23, 31);
        QPainterPath tile;
        tile.addRoundedRect(body, 6, 6);
        p.fillPath(tile, chosen ? QColor(0x79, 0xBB, 0xDD) : QColor(0xC9, 0xE1, 0xEE));
        const QColor ink = chosen ? QColor(Qt::white) : Theme::Ink;
        if (index == 0) {
            const QPointF c = body.center();
            const qreal outer = 23 * 0.36, inner = outer * 0.45;
            QPainterPath star;
            for (int i = 0; i < 10; ++i) {
                const qreal a = -M_PI / 2 + i * M_PI / 5;
                const QPointF pt(c.x() + (i % 2 ? inner : outer) * qCos(a), c.y() + (i % 2 ? inner : outer) * qSin(a));
                i ? star.lineTo(pt) : star.moveTo(pt);
            }
            star.closeSubpath();
            p.fillPath(star, ink);
        } else {
            p.setPen(ink);
            p.setFont(Theme::DesignFont(14, true));
            p.drawText(body, Qt::AlignCenter, QString::number(index));
        }
        return image;
    }
    // How far the screen's picture differs from a drawing of the same size,
    // inside its rounded edge: the mean difference of a pixel's channels.
    static double Difference(const QImage& screen, const QImage& drawn)
    {
        const int m = std::max(3, screen.width() / 6);
        qint64 sum = 0, count = 0;
        for (int y = m; y < screen.height() - m; ++y)
            for (int x = m; x < screen.width() - m; ++x) {
                const QRgb a = screen.pixel(x, y), b = drawn.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                ++count;
            }
        return count ? double(sum) / (3.0 * count) : 255;
    }
    // Whether the group bar shows the group's button chosen, and no other:
    // each button on the screen is nearer the test's drawing of it chosen or
    // of it not chosen; why not in *why.
    bool GroupBarShows(const TShownWindow& main, int group, QString* why) const
    {
        QStringList chosen, unread;
        for (int i = 0; i < 10; ++i) {
            const auto place = main.Control(QStringLiteral("Group%1NewRectangle").arg(i));
            if (!place) {
                *why = QStringLiteral("the main window shows no button %1 in its group bar").arg(i);
                return false;
            }
            const QImage shot = X.Screen(*place);
            const QRgb ground = shot.pixel(0, 0); // the bar around the tile's rounded corner
            const double asChosen = Difference(shot, GroupButtonDrawn(i, true, shot.size(), ground));
            const double asNot = Difference(shot, GroupButtonDrawn(i, false, shot.size(), ground));
            if (std::min(asChosen, asNot) > 30) {
                unread << QString::number(i);
                shot.save(ShotFolder() + QStringLiteral("/%1-group-button-%2.png").arg(Mode).arg(i));
            } else if (asChosen < asNot) {
                chosen << QString::number(i);
            }
        }
        if (unread.isEmpty() && chosen == QStringList{QString::number(group)})
            return true;
        *why = QStringLiteral("the group bar shows %1 chosen where button %2 belongs%3")
                   .arg(chosen.isEmpty() ? QStringLiteral("no button") : QStringLiteral("button ") + chosen.join(QStringLiteral(", ")))
                   .arg(group)
                   .arg(unread.isEmpty() ? QString()
                                         : QStringLiteral("; buttons %1 look like neither of the test's drawings (the "
                                                          "screen: %2/%3-group-button-*.png)")
                                               .arg(unread.join(QStringLiteral(", ")), ShotFolder(), Mode));
        return false;
    }

    // The main window once its list holds the group of these names (and the
    // screen shows the window); then the screen read: the names drawn in
    // their order, the group's title above the list and its button chosen.
    bool ListShows(int group, const QStringList& names, const QString& step, TShownWindow* main)
    {
        const auto holdsTheGroup = [&](const TShownWindow& w) {
            if (!IsMainWindow(w))
                return false;
            // every name of the group listed, and none of another
            const QStringList listed = ListedNames(w);
            for (const QString& name : AllNames())
                if (listed.contains(name) != names.contains(name))
                    return false;
            return true;
        };
        const auto whyNot = [&](const TShownWindow& w) -> QString {
            if (!IsMainWindow(w))
                return {};
            return QStringLiteral("its list holds %1 where the names of group %2 (%3) belong; its title is \"%4\"")
                .arg(ListedNames(w).isEmpty() ? QStringLiteral("no row") : ListedNames(w).join(QStringLiteral(", ")))
                .arg(group)
                .arg(names.join(QStringLiteral(", ")), TitleText(w));
        };
        if (!ScreenShowsWindow(holdsTheGroup, step, main, 30000, whyNot))
            return false;
        QString why;
        EXPECT_TRUE(RowsDrawn(*main, names, &why)) << step.toStdString() << ": " << why.toStdString();
        EXPECT_TRUE(TitleShows(*main, group, &why)) << step.toStdString() << ": " << why.toStdString();
        EXPECT_TRUE(GroupBarShows(*main, group, &why)) << step.toStdString() << ": " << why.toStdString();
        return true;
    }
};

} // namespace

TEST_F(SwipeOnXTest, ADragAcrossTheListTurnsTheGroupsAndADragDownDoesNot)
{
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    const QStringList alpha{QStringLiteral("Alpha one"), QStringLiteral("Alpha two")};
    const QStringList beta{QStringLiteral("Beta one"), QStringLiteral("Beta two")};
    const QStringList omega{QStringLiteral("Omega one")};
    ASSERT_TRUE(ListShows(0, alpha, QStringLiteral("swipe-1-first-group"), &main));

    Drag(main, 260, 0);
    ASSERT_TRUE(ListShows(1, beta, QStringLiteral("swipe-2-dragged-right"), &main));
    Drag(main, -260, 0);
    ASSERT_TRUE(ListShows(0, alpha, QStringLiteral("swipe-3-dragged-left"), &main));
    Drag(main, -260, 0);
    ASSERT_TRUE(ListShows(9, omega, QStringLiteral("swipe-4-round-to-the-last"), &main));

    // Down, then up: the list stays on its group, so that a drag to the
    // right then comes round from the last group to the first.
    Drag(main, 20, 200);
    Drag(main, -20, -200);
    Drag(main, 260, 0);
    ASSERT_TRUE(ListShows(0, alpha, QStringLiteral("swipe-5-dragged-down-up-and-right"), &main));

    // A tilt wheel: one notch to the right, the next group; one to the
    // left, back; one more to the left, round to the last.
    const QPoint onList = main.Rows.first().Rect.center();
    X.Wheel(onList, 7);
    ASSERT_TRUE(ListShows(1, beta, QStringLiteral("swipe-6-wheel-notch-right"), &main));
    X.Wheel(onList, 6);
    ASSERT_TRUE(ListShows(0, alpha, QStringLiteral("swipe-7-wheel-notch-left"), &main));
    X.Wheel(onList, 6);
    ASSERT_TRUE(ListShows(9, omega, QStringLiteral("swipe-8-wheel-notch-left-round"), &main));
    for (const TShownWindow& w : Report())
        EXPECT_TRUE(IsMainWindow(w)) << "a drag opened " << WindowLine(w).toStdString();
}
