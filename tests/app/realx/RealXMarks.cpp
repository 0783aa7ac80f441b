// What the controls a user clicks show on the screen, and the thank-you
// words, compared with the test's own renderings of them.
#include "RealXFixture.h"
#include "challenge/engine/LockOutPolicy.h"
#include "core/ui/Theme.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qm::test {

namespace {

// The after-unlock screens' slide button as the design has it: a tab of
// 59 x 35 with rounded lower corners in a white line, lightly whitened
// inside, an arrow pointing up in it. The button scales its shape to the
// window's width, not its lines: they stay 2 and 3 of Qt's pixels wide
// (each `screenScale` pixels of the screen), 1.5 in from its edge.
struct TSlideButtonShape {
    QRectF Tab;
    qreal Line = 1; // a pixel of Qt's, in design units
};

TSlideButtonShape SlideButtonShape(const QPainter& p, qreal screenScale)
{
    // (the painter draws the design's units at the button's scale on the screen)
    const qreal line = screenScale / std::max<qreal>(0.01, p.transform().m11());
    const qreal in = 1.5 * line;
    return {QRectF(in, in, 59 - 2 * in, 35 - 2 * in), line};
}

// The arrow: a chevron pointing up in a thick white line, its point a
// fifth of the tab's height above the tab's centre.
void PaintSlideArrow(QPainter& p, qreal screenScale)
{
    const TSlideButtonShape shape = SlideButtonShape(p, screenScale);
    const QPointF c = shape.Tab.center();
    const qreal a = shape.Tab.height() * 0.22;
    QPainterPath arrow;
    arrow.moveTo(c.x() - a * 1.3, c.y() + a * 0.6);
    arrow.lineTo(c.x(), c.y() - a * 0.7);
    arrow.lineTo(c.x() + a * 1.3, c.y() + a * 0.6);
    p.setPen(QPen(Qt::white, 3 * shape.Line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
}

void PaintSlideButton(QPainter& p, qreal screenScale)
{
    const TSlideButtonShape shape = SlideButtonShape(p, screenScale);
    const QRectF r = shape.Tab;
    const qreal radius = 10;
    QPainterPath tab;
    tab.moveTo(r.topLeft());
    tab.lineTo(r.topRight());
    tab.lineTo(r.right(), r.bottom() - radius);
    tab.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    tab.lineTo(r.left() + radius, r.bottom());
    tab.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    tab.closeSubpath();
    p.fillPath(tab, QColor(255, 255, 255, 0x38));
    p.setPen(QPen(Qt::white, 2 * shape.Line));
    p.drawPath(tab);
    PaintSlideArrow(p, screenScale);
}

// The thank-you block: 340 design units wide, its words in this colour.
constexpr qreal kThanksWidth = 340;
const QColor kThanksInk(0x59, 0x57, 0x28);
// The lock-out screen's block: 384 design units wide, its words in the
// thank-you block's colour, the countdown in red.
constexpr qreal kLockOutWidth = 384;
const QColor kCountdownInk(0xCC, 0x00, 0x00);

// What the countdown says as a lock-out of `ms` ticks by, a second at a
// time: "Retry in 1 minute", "Retry in 59 seconds", ... "Retry in 1
// second", then "Retry now".
QStringList CountdownWords(int ms)
{
    const auto count = [](int n, const char* unit) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit), n == 1 ? QString() : QStringLiteral("s"));
    };
    QStringList words;
    for (int left = ms / 1000; left > 0; --left) {
        QStringList parts;
        if (left >= 60)
            parts << count(left / 60, "minute");
        if (left % 60 > 0)
            parts << count(left % 60, "second");
        words << QStringLiteral("Retry in ") + parts.join(QStringLiteral(" and "));
    }
    return words << QStringLiteral("Retry now");
}

// A control that shows its mark is 0.81 to 0.97 like the test's rendering
// of it; one that shows nothing there about 0.05, another picture (the help
// sign where the gear belongs) about 0.27, another caption about 0.44.
constexpr double kMarkLikeness = 0.6;
// A part of a mark where the design puts it: the slide button's arrow is
// 0.9 like the test's rendering of it there, a tab without it 0.02.
constexpr double kPartLikeness = 0.75;
// How far from its place (screen pixels at a scale of 1) a part may stand.
constexpr int kPartTolerance = 2;

// How far around a control its mark is looked for (a mark may reach to the
// control's edge, and the colour around it is read there).
constexpr int kAround = 8;

} // namespace

std::optional<TMark> RealXFixture::MarkOf(const TShownWindow& window, const QString& control, qreal screenScale)
{
    const QString& c = window.Class;
    if (control == QLatin1String("NavLeftLayout") && c.startsWith(QLatin1String("qm::T")))
        return TMark::OfPicture(QStringLiteral("the back arrow"), QStringLiteral("nav-back.svg"), QSizeF(14, 24));
    if (c == QLatin1String("qm::TRecordsForm")) {
        if (control == QLatin1String("SettingsBtn"))
            return TMark::OfPicture(QStringLiteral("the gear"), QStringLiteral("settings.svg"), QSizeF(24, 24));
        if (control == QLatin1String("Image79"))
            return TMark::OfPicture(QStringLiteral("the new-destination button"), QStringLiteral("add-destination.svg"),
                                    QSizeF(34, 34));
    }
    if (c == QLatin1String("qm::TFirstVideoForm")) {
        static const QHash<QString, QString> tiles{{QStringLiteral("FacesRectangle"), QStringLiteral("Faces")},
                                                   {QStringLiteral("PlacesRectangle"), QStringLiteral("Places")},
                                                   {QStringLiteral("SettingsRectangle"), QStringLiteral("Settings")},
                                                   {QStringLiteral("SupportRectangle"), QStringLiteral("Support")}};
        if (tiles.contains(control))
            return TMark::OfText(tiles.value(control), 15, true, Theme::Ink);
    }
    if (c == QLatin1String("qm::TDialogForm")) {
        if (control == QLatin1String("YesBtn") || control == QLatin1String("NoBtn"))
            return TMark::OfText(control.chopped(3), 18, true, Theme::Ink);
        if (control == QLatin1String("SaveBtn"))
            return TMark::OfPicture(QStringLiteral("the check mark"), QStringLiteral("check.svg"), QSizeF(26, 26));
    }
    if (c == QLatin1String("qm::TShowVideoDialogForm")) {
        if (control == QLatin1String("YesBtn"))
            return TMark::OfText(QStringLiteral("Display Video"), 15, true, Qt::white);
        if (control == QLatin1String("NoBtn"))
            return TMark::OfText(QStringLiteral("Skip Video"), 15, true, Theme::Ink);
    }
    if (c == QLatin1String("qm::TUpdateForm") && control == QLatin1String("FaceChallengeLayout"))
        return TMark::OfPicture(QStringLiteral("the FaceChallenge picture"), QStringLiteral("menu-challenge.svg"),
                                QSizeF(52, 52));
    if (c == QLatin1String("qm::TFaceChallengeForm") && control == QLatin1String("BGNoneRectangle"))
        return TMark::OfText(QStringLiteral("None"), 13, true, Theme::Ink);
    if (c == QLatin1String("qm::TBaseMainForm") && control == QLatin1String("AcquireTabCancelBtn"))
        return TMark::OfText(QStringLiteral("Cancel"), 14, true, Theme::Ink);
    if (c == QLatin1String("qm::TAfterUnlockForm") && control == QLatin1String("AfterUnLockBtn")) {
        TMark slide = TMark::OfDrawing(QStringLiteral("the slide button (a tab with an arrow)"), QSizeF(59, 35),
                                       [screenScale](QPainter& p) { PaintSlideButton(p, screenScale); });
        slide.Across = 59; // the button scales itself to the window's width
        // the tab alone is no way on: its arrow must stand in it
        slide.Parts.push_back(TMark::OfDrawing(QStringLiteral("the arrow in the tab"), QSizeF(59, 35),
                                               [screenScale](QPainter& p) { PaintSlideArrow(p, screenScale); }));
        return slide;
    }
    return std::nullopt;
}

bool RealXFixture::MarkShown(const TShownWindow& window, const QString& control, const TMark& mark, QString* why) const
{
    const auto place = window.Control(control);
    if (!place) {
        *why = QStringLiteral("%1 shows no %2").arg(window.Class, control);
        return false;
    }
    const qreal scale = mark.Across > 0 ? place->width() / mark.Across : window.ControlScale(control);
    const QString file = ShotFolder() + QStringLiteral("/%1-%2-%3").arg(Mode, window.Class.mid(4), control);
    return MarkShownIn(place->adjusted(-kAround, -kAround, kAround, kAround), scale, mark, file, why);
}

bool RealXFixture::MarkShownIn(const QRect& area, qreal scale, const TMark& mark, const QString& file,
                               QString* why) const
{
    const QImage shot = X.Screen(area);
    const QString images = BinaryDir() + QStringLiteral("/bin/images");
    TMarkFound found;
    if (!BestMarkIn(shot, area, scale, {mark}, file, &found, why))
        return false;
    QStringList missing;
    const int tolerance = std::max(kPartTolerance, int(std::lround(kPartTolerance * found.Scale)));
    for (const TMark& part : mark.Parts) {
        const TMarkFound at = FindPartAt(shot, mark, found, part, tolerance, images);
        if (at.Likeness >= kPartLikeness)
            continue;
        const QRect place = PartPlace(mark, found, part, images).translated(area.topLeft());
        const QString partFile = file + QStringLiteral("-") + QString(part.What).replace(QLatin1Char(' '), QLatin1Char('-'));
        at.Expected.save(partFile + QStringLiteral("-expected.png"));
        missing << QStringLiteral("the screen shows %1, %2% alike, but not %3 where the design puts it, at %4,%5 "
                                  "%6x%7: within %8 px of that place it is at best %9% like the test's rendering "
                                  "of it (%10% needed; the rendering: %11-expected.png)")
                       .arg(mark.What)
                       .arg(found.Likeness * 100, 0, 'f', 0)
                       .arg(part.What)
                       .arg(place.x())
                       .arg(place.y())
                       .arg(place.width())
                       .arg(place.height())
                       .arg(tolerance)
                       .arg(at.Likeness * 100, 0, 'f', 0)
                       .arg(kPartLikeness * 100, 0, 'f', 0)
                       .arg(partFile);
    }
    if (missing.isEmpty())
        return true;
    shot.save(file + QStringLiteral("-screen.png"));
    *why = missing.join(QStringLiteral("; ")) + QStringLiteral(" (the screen: %1-screen.png)").arg(file);
    return false;
}

bool RealXFixture::OneOfMarksShownIn(const QRect& area, qreal scale, const std::vector<TMark>& marks,
                                     const QString& file, QString* why) const
{
    TMarkFound found;
    return BestMarkIn(X.Screen(area), area, scale, marks, file, &found, why);
}

bool RealXFixture::BestMarkIn(const QImage& shot, const QRect& area, qreal scale, const std::vector<TMark>& marks,
                              const QString& file, TMarkFound* found, QString* why) const
{
    const QString images = BinaryDir() + QStringLiteral("/bin/images");
    const TMark* nearest = nullptr;
    for (const TMark& mark : marks) {
        const TMarkFound at = FindMark(shot, mark, scale, images);
        if (!nearest || at.Likeness > found->Likeness) {
            *found = at;
            nearest = &mark;
        }
        // the first shown will do (the likeliest comes first): each search
        // takes a while over a wide area
        if (found->Likeness >= kMarkLikeness)
            return true;
    }
    if (!nearest || found->Expected.isNull()) {
        *why = !nearest ? QStringLiteral("the test looks for nothing there")
                        : QStringLiteral("the test cannot draw %1%2")
                              .arg(nearest->What,
                                   nearest->Picture.isEmpty() ? QString() : QStringLiteral(" (images/%1)").arg(nearest->Picture));
        return false;
    }
    shot.save(file + QStringLiteral("-screen.png"));
    found->Expected.save(file + QStringLiteral("-expected.png"));
    QStringList whats;
    for (const TMark& mark : marks)
        whats << mark.What;
    whats.removeDuplicates(); // (words looked for in more than one size)
    const QString looked = whats.size() == 1 ? whats.first()
                                             : QStringLiteral("any of %1 (the nearest: %2)")
                                                   .arg(whats.join(QStringLiteral(", ")), nearest->What);
    *why = QStringLiteral("the screen at %1,%2 %3x%4 is at best %5% like the test's rendering of %6 (the screen: "
                          "%7-screen.png; the rendering: %7-expected.png)")
               .arg(area.x())
               .arg(area.y())
               .arg(area.width())
               .arg(area.height())
               .arg(found->Likeness * 100, 0, 'f', 0)
               .arg(looked, file);
    return false;
}

bool RealXFixture::ExpectMark(const TShownWindow& window, const QString& control, const QString& step)
{
    const auto mark = MarkOf(window, control);
    if (!mark) {
        ADD_FAILURE() << step.toStdString() << ": the test knows nothing that " << control.toStdString() << " of "
                      << window.Class.toStdString() << " shows";
        return false;
    }
    QString why;
    if (MarkShown(window, control, *mark, &why))
        return true;
    ADD_FAILURE() << step.toStdString() << ": " << control.toStdString() << " of " << window.Class.toStdString()
                  << " does not show " << mark->What.toStdString() << ": " << why.toStdString();
    return false;
}

void RealXFixture::ExpectThankYouScreen(const TShownWindow& thanks, const QString& step)
{
    // a new vault thanks with its default picture
    QString why;
    EXPECT_TRUE(PictureShown(thanks, QStringLiteral("SplashImage"), DefaultLockScreenPicture(), &why))
        << step.toStdString() << ": the thank-you screen does not show its picture: " << why.toStdString();
    ExpectThankYouWords(thanks, step);
}

void RealXFixture::ExpectThankYouWords(const TShownWindow& thanks, const QString& step)
{
    const auto block = thanks.Control(QStringLiteral("Layout5"));
    if (!block) {
        ADD_FAILURE() << step.toStdString() << ": the thank-you screen has no words (no Layout5 on it)";
        return;
    }
    for (const TMark& words : {TMark::OfText(QStringLiteral("Authenticated"), 20, false, kThanksInk),
                               TMark::OfText(QStringLiteral("Thank You"), 40, true, kThanksInk)}) {
        QString why;
        const QString file =
            ShotFolder() + QStringLiteral("/%1-%2-%3").arg(Mode, step, QString(words.Text).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (!MarkShownIn(block->adjusted(-kAround, -kAround, kAround, kAround), block->width() / kThanksWidth, words,
                         file, &why))
            ADD_FAILURE() << step.toStdString() << ": the thank-you screen does not show " << words.What.toStdString()
                          << ": " << why.toStdString();
    }
}

bool RealXFixture::LockOutShown(const TShownWindow& screen, QString* why) const
{
    const auto block = screen.Control(QStringLiteral("Layout5"));
    if (!block) {
        *why = QStringLiteral("the lock-out screen has no words (no Layout5 on it)");
        return false;
    }
    const QRect area = block->adjusted(-kAround, -kAround, kAround, kAround);
    const qreal scale = block->width() / kLockOutWidth;
    const QString file = ShotFolder() + QStringLiteral("/%1-lock-out-").arg(Mode);
    QStringList problems;
    for (const TMark& words : {TMark::OfText(QStringLiteral("Incorrect"), 20, false, kThanksInk),
                               TMark::OfText(QStringLiteral("Sorry"), 40, true, kThanksInk),
                               TMark::OfText(QStringLiteral("Authentication required for access"), 16, false, kThanksInk)}) {
        QString one;
        if (!MarkShownIn(area, scale, words, file + words.Text.section(QLatin1Char(' '), 0, 0), &one))
            problems << QStringLiteral("the lock-out screen does not show %1: %2").arg(words.What, one);
    }
    // the countdown, at whatever second of the lock-out it stands
    const int length = TLockOutPolicy::LockOutMsFor(std::max(1, StoredFailureCount()));
    std::vector<TMark> ticks;
    for (const QString& words : CountdownWords(length))
        ticks.push_back(TMark::OfText(words, 16, false, kCountdownInk));
    QString one;
    if (!OneOfMarksShownIn(area, scale, ticks, file + QStringLiteral("countdown"), &one))
        problems << QStringLiteral("the lock-out screen does not show its countdown (\"%1\" down to \"Retry now\", in red): %2")
                        .arg(ticks.front().Text, one);
    *why = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

bool RealXFixture::ClickControl(const TShownWindow& from, const QString& control,
                                const std::function<bool(const TShownWindow&)>& to, const QString& what)
{
    const auto at = from.Control(control);
    if (!at) {
        ADD_FAILURE() << what.toStdString() << ": no " << control.toStdString() << " on " << from.Class.toStdString();
        return false;
    }
    if ((EveryMarkKnown || MarkOf(from, control)) && !ExpectMark(from, control, what))
        return false;
    return ClickUntilWindow(at->center(), to, what);
}

bool RealXFixture::SlideUntilWindow(const TShownWindow& screen, const std::function<bool(const TShownWindow&)>& to,
                                    const QString& what)
{
    if ((EveryMarkKnown || MarkOf(screen, QStringLiteral("AfterUnLockBtn"))) &&
        !ExpectMark(screen, QStringLiteral("AfterUnLockBtn"), what))
        return false;
    return ClickUntilWindow(SlideArrow(screen), to, what);
}

bool RealXFixture::PictureDrawnOver(const QRect& place, const QString& picture, const QString& file, QString* why) const
{
    // the picture at the place's size, as a picture box draws it: stretched
    // over the whole place
    QImageReader reader(BinaryDir() + QStringLiteral("/bin/images/") + picture);
    reader.setScaledSize(place.size());
    reader.setBackgroundColor(Qt::transparent);
    const QImage drawn = reader.read().convertToFormat(QImage::Format_ARGB32);
    const QImage shot = X.Screen(place);
    if (drawn.isNull() || shot.size() != drawn.size()) {
        *why = drawn.isNull() ? QStringLiteral("the test cannot draw images/%1").arg(picture)
                              : QStringLiteral("its place %1x%2 is not wholly on the screen").arg(place.width()).arg(place.height());
        return false;
    }
    // Where the picture is solid (and so are its neighbours: a pixel's shift
    // at an edge is no fault), the screen must show its colours; where it is
    // clear, the screen must not show them (a box filled with the picture's
    // colour is no picture either).
    const auto alpha = [&drawn](int x, int y) {
        return x < 0 || y < 0 || x >= drawn.width() || y >= drawn.height() ? 0 : qAlpha(drawn.pixel(x, y));
    };
    const auto solid = [&](int x, int y) {
        return alpha(x, y) >= 230 && alpha(x - 1, y) >= 230 && alpha(x + 1, y) >= 230 && alpha(x, y - 1) >= 230 &&
               alpha(x, y + 1) >= 230;
    };
    const auto clear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (alpha(x + dx, y + dy) > 10)
                    return false;
        return true;
    };
    qint64 solidCount = 0, solidShown = 0, clearCount = 0, clearInked = 0;
    QRgb ink = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (solid(x, y)) {
                ink = drawn.pixel(x, y);
                ++solidCount;
                solidShown += ColourDistance(shot.pixel(x, y), drawn.pixel(x, y)) <= 90;
            }
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (clear(x, y)) {
                ++clearCount;
                clearInked += ColourDistance(shot.pixel(x, y), ink) <= 90;
            }
    const double shown = solidCount ? double(solidShown) / double(solidCount) : 0;
    const double inked = clearCount ? double(clearInked) / double(clearCount) : 1;
    if (shown >= 0.85 && inked <= 0.15)
        return true;
    shot.save(file + QStringLiteral("-screen.png"));
    drawn.save(file + QStringLiteral("-expected.png"));
    *why = QStringLiteral("the screen at %1,%2 %3x%4 shows %5% of the solid pixels of images/%6 in their colours (85% "
                          "needed), and their colour on %7% of the pixels where the picture is clear (15% allowed) "
                          "(the screen: %8-screen.png; the rendering: %8-expected.png)")
               .arg(place.x())
               .arg(place.y())
               .arg(place.width())
               .arg(place.height())
               .arg(shown * 100, 0, 'f', 0)
               .arg(picture)
               .arg(inked * 100, 0, 'f', 0)
               .arg(file);
    return false;
}

void RealXFixture::ExpectWordmark(const TShownWindow& screen, qreal screenScale, const QString& step)
{
    const auto place = screen.Control(QStringLiteral("ArfterUnlockBGImage"));
    if (!place) {
        ADD_FAILURE() << step.toStdString() << ": " << screen.Class.toStdString() << " shows no wordmark in its bar";
        return;
    }
    const QRect onScreen(place->topLeft() * screenScale, place->size() * screenScale);
    QString why;
    if (!PictureDrawnOver(onScreen, QStringLiteral("topbar-title.svg"),
                          ShotFolder() + QStringLiteral("/%1-%2-wordmark").arg(Mode, step), &why))
        ADD_FAILURE() << step.toStdString() << ": the screen does not show the wordmark in the bar: " << why.toStdString();
}

} // namespace qm::test
