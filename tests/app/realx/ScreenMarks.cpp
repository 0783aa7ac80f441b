#include "ScreenMarks.h"
#include "core/ui/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace qm::test {

int ColourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

QRgb CommonColour(const QImage& area)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) | 0xff000000u];
    QRgb common = qRgb(255, 255, 255);
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    return common;
}

TInkMap InkOf(const QImage& image, QRgb background, int full)
{
    TInkMap map;
    map.W = image.width();
    map.H = image.height();
    map.V.resize(size_t(map.W) * size_t(map.H));
    full = std::max(1, full);
    for (int y = 0; y < map.H; ++y)
        for (int x = 0; x < map.W; ++x)
            map.V[size_t(y) * size_t(map.W) + size_t(x)] =
                quint8(std::min(255, ColourDistance(image.pixel(x, y), background) * 255 / full));
    return map;
}

namespace {

// The map cut to the box of its ink.
TInkMap CutToInk(const TInkMap& all)
{
    int left = all.W, right = -1, top = all.H, bottom = -1;
    for (int y = 0; y < all.H; ++y)
        for (int x = 0; x < all.W; ++x)
            if (all.At(x, y) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    TInkMap cut;
    if (right < left)
        return cut;
    cut.W = right - left + 1;
    cut.H = bottom - top + 1;
    cut.V.resize(size_t(cut.W) * size_t(cut.H));
    for (int y = 0; y < cut.H; ++y)
        for (int x = 0; x < cut.W; ++x)
            cut.V[size_t(y) * size_t(cut.W) + size_t(x)] = quint8(all.At(left + x, top + y));
    return cut;
}

// The map made f times smaller, each pixel the mean of its f x f block.
TInkMap Reduced(const TInkMap& map, int f)
{
    if (f <= 1)
        return map;
    TInkMap small;
    small.W = (map.W + f - 1) / f;
    small.H = (map.H + f - 1) / f;
    small.V.resize(size_t(small.W) * size_t(small.H));
    for (int y = 0; y < small.H; ++y)
        for (int x = 0; x < small.W; ++x) {
            int sum = 0;
            for (int dy = 0; dy < f; ++dy)
                for (int dx = 0; dx < f; ++dx)
                    sum += map.At(x * f + dx, y * f + dy);
            small.V[size_t(y) * size_t(small.W) + size_t(x)] = quint8(sum / (f * f));
        }
    return small;
}

} // namespace

double LikenessAt(const TInkMap& area, const TInkMap& mark, int ox, int oy, int tail)
{
    const int margin = std::max(3, mark.H / 4);
    qint64 differ = 0, ink = 0;
    const int x0 = -margin, x1 = mark.W + margin + tail; // the columns looked at, [x0, x1)
    for (int y = -margin; y < mark.H + margin; ++y) {
        const int ay = oy + y;
        const quint8* a = ay >= 0 && ay < area.H ? &area.V[size_t(ay) * size_t(area.W)] : nullptr;
        const quint8* n = y >= 0 && y < mark.H ? &mark.V[size_t(y) * size_t(mark.W)] : nullptr;
        for (int x = x0; x < x1; ++x) {
            const int ax = ox + x;
            const int av = a && ax >= 0 && ax < area.W ? a[ax] : 0;
            const int nv = n && x >= 0 && x < mark.W ? n[x] : 0;
            differ += std::abs(av - nv);
            ink += std::max(av, nv);
        }
    }
    return ink > 0 ? 1.0 - double(differ) / double(ink) : 0.0;
}

TInkMap RenderedName(const QString& name, qreal scale)
{
    const QFont font = Theme::DesignFont(15, true);
    const QFontMetricsF metrics(font);
    const QRectF box = metrics.boundingRect(name);
    QImage image(QSize(int(std::ceil((box.width() + 10) * scale)), int(std::ceil((box.height() + 10) * scale))),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        p.setFont(font);
        p.setPen(Theme::Ink);
        p.drawText(QPointF(5 - box.left(), 5 - box.top()), name);
    }
    return CutToInk(InkOf(image, qRgb(255, 255, 255), ColourDistance(Theme::Ink.rgb(), qRgb(255, 255, 255))));
}

namespace {
// Ink beside a name counts as difference: the likeness looks as far right
// of the name as the name is high.
double NameLikenessAt(const TInkMap& area, const TInkMap& name, int ox, int oy)
{
    return LikenessAt(area, name, ox, oy, name.H - std::max(3, name.H / 4));
}
} // namespace

double NameLikeness(const TInkMap& area, const QString& name, qreal scale)
{
    // found coarsely at the scale the row's height gives, then refined
    // around that place over the scales the row's height allows (a
    // rectangle mapped to the screen may gain up to a pixel at each edge)
    const TInkMap nominal = RenderedName(name, scale);
    if (nominal.W == 0 || area.W == 0)
        return 0;
    // (looked for in both maps made half as large, the place refined in the
    // full ones)
    const TInkMap smallArea = Reduced(area, 2), smallName = Reduced(nominal, 2);
    double best = -1;
    int bx = 0, by = 0;
    const int xs = std::max(0, std::min(smallArea.W - smallName.W, smallArea.W * 2 / 3));
    const int ys = std::max(0, smallArea.H - smallName.H);
    for (int oy = 0; oy <= ys; ++oy)
        for (int ox = 0; ox <= xs; ++ox)
            if (const double l = NameLikenessAt(smallArea, smallName, ox, oy); l > best) {
                best = l;
                bx = ox * 2;
                by = oy * 2;
            }
    best = -1;
    for (int oy = by - 2; oy <= by + 2; ++oy)
        for (int ox = bx - 2; ox <= bx + 2; ++ox)
            if (const double l = NameLikenessAt(area, nominal, ox, oy); l > best) {
                best = l;
                bx = ox;
                by = oy;
            }
    for (int step = -7; step <= 1; ++step) {
        const TInkMap rendered = step == 0 ? nominal : RenderedName(name, scale * (1 + step * 0.01));
        for (int oy = by - 3; oy <= by + 3; ++oy)
            for (int ox = bx - 3; ox <= bx + 3; ++ox)
                best = std::max(best, NameLikenessAt(area, rendered, ox, oy));
    }
    return best;
}

TMark TMark::OfPicture(const QString& what, const QString& picture, const QSizeF& size)
{
    TMark m;
    m.What = what;
    m.Picture = picture;
    m.Size = size;
    return m;
}

TMark TMark::OfText(const QString& text, qreal fontSize, bool bold, const QColor& ink)
{
    TMark m;
    m.What = QStringLiteral("the words \"%1\"").arg(text);
    m.Text = text;
    m.FontSize = fontSize;
    m.Bold = bold;
    m.Ink = ink;
    return m;
}

TMark TMark::OfDrawing(const QString& what, const QSizeF& size, std::function<void(QPainter&)> paint)
{
    TMark m;
    m.What = what;
    m.Size = size;
    m.Paint = std::move(paint);
    return m;
}

TMark TMark::OfWords(const QString& text, qreal fontSize, bool bold, const QColor& ink, const QSizeF& box, int flags)
{
    TMark m = OfText(text, fontSize, bold, ink);
    m.Box = box;
    m.Flags = flags;
    return m;
}

QImage TMark::Render(qreal scale, const QString& images) const
{
    if (!Text.isEmpty() && Box.isValid()) {
        // laid out by a label of the box's size, as the design's label lays
        // them out (plain or rich text, wrapped and aligned by Flags)
        QLabel label;
        label.setFont(Theme::DesignFont(FontSize, Bold));
        label.setText(Text);
        label.setWordWrap(Flags & Qt::TextWordWrap);
        label.setAlignment(Qt::Alignment(Flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)));
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Ink);
        label.setPalette(palette);
        label.setFixedSize(Box.toSize());
        QImage image((QSizeF(Box) + QSizeF(10, 10)).toSize() * scale + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        label.render(&p, QPoint(5, 5), QRegion(), QWidget::DrawChildren);
        return image;
    }
    if (!Picture.isEmpty()) {
        QImageReader reader(images + QLatin1Char('/') + Picture);
        reader.setScaledSize((Size * scale).toSize());
        reader.setBackgroundColor(Qt::transparent);
        return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QSizeF size = Size;
    QFont font;
    QRectF box;
    // (a shortcut underlined as the desktop's buttons draw it)
    const int shortcut = QApplication::style()->styleHint(QStyle::SH_UnderlineShortcut) ? Qt::TextShowMnemonic
                                                                                         : Qt::TextHideMnemonic;
    if (!Text.isEmpty()) {
        font = Theme::DesignFont(FontSize, Bold);
        box = Mnemonic ? QRectF(QPointF(0, 0), QFontMetricsF(font).size(shortcut, Text)) : QFontMetricsF(font).boundingRect(Text);
        size = box.size() + QSizeF(10, 10);
    }
    QImage image((size * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    if (!Text.isEmpty()) {
        p.setFont(font);
        p.setPen(Ink);
        if (Mnemonic)
            p.drawText(box.translated(5, 5), Qt::AlignLeft | Qt::AlignTop | shortcut, Text);
        else
            p.drawText(QPointF(5 - box.left(), 5 - box.top()), Text);
    } else if (Paint) {
        Paint(p);
    }
    return image;
}

namespace {

// The box of a drawn mark: where it is not (nearly) transparent.
QRect OpaqueBox(const QImage& drawn)
{
    int left = drawn.width(), right = -1, top = drawn.height(), bottom = -1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) > 25) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The mark drawn at a scale over a background colour, cut to its box, and
// its ink there.
struct TRendered {
    QImage Picture;
    TInkMap Ink;
};

class TMarkSearch {
public:
    TMarkSearch(const QImage& shot, const TMark& mark, const QString& images) : FShot(shot), FMark(mark), FImages(images) {}

    // The area's ink and the mark's over this background.
    void SetBackground(QRgb background, qreal scale)
    {
        FBackground = background;
        FCache.clear();
        // full ink: the farthest the mark's colours lie from the background
        const QImage nominal = Composed(scale);
        int full = 40;
        for (int y = 0; y < nominal.height(); ++y)
            for (int x = 0; x < nominal.width(); ++x)
                full = std::max(full, ColourDistance(nominal.pixel(x, y), background));
        FFull = full;
        FArea = InkOf(FShot, background, full);
    }
    const TInkMap& Area() const { return FArea; }
    QRgb Background() const { return FBackground; }

    const TRendered& At(qreal scale)
    {
        const int key = qRound(scale * 1000);
        auto it = FCache.find(key);
        if (it == FCache.end()) {
            TRendered r;
            r.Picture = Composed(scale);
            r.Ink = InkOf(r.Picture, FBackground, FFull);
            it = FCache.insert(key, r);
        }
        return *it;
    }

private:
    // The mark drawn at the scale over the background, cut to its box.
    QImage Composed(qreal scale) const
    {
        const QImage drawn = FMark.Render(scale, FImages);
        const QRect box = OpaqueBox(drawn);
        if (box.isEmpty())
            return {};
        QImage picture(box.size(), QImage::Format_RGB32);
        picture.fill(FBackground);
        QPainter p(&picture);
        p.drawImage(QPoint(0, 0), drawn, box);
        return picture;
    }

    const QImage& FShot;
    const TMark& FMark;
    QString FImages;
    QRgb FBackground = 0;
    int FFull = 255;
    TInkMap FArea;
    QHash<int, TRendered> FCache;
};

} // namespace

namespace {

// The ground of an area (outside `skip`): its most common colour, or, by
// families, the most common colour of the most common family of colours
// (each channel in steps of 32), so that a ground of many shades (the top
// bar's gradient) wins over a mark of one colour that covers more pixels
// than any single shade does.
QRgb GroundColour(const QImage& area, const QRect& skip, bool byFamilies)
{
    QHash<QRgb, int> families;
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            const QRgb p = area.pixel(x, y) | 0xff000000u;
            ++families[byFamilies ? p & 0xffe0e0e0u : p];
            ++counts[p];
        }
    QRgb family = 0;
    int most = -1;
    for (auto it = families.cbegin(); it != families.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            family = it.key();
        }
    QRgb ground = qRgb(255, 255, 255);
    most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if ((byFamilies ? it.key() & 0xffe0e0e0u : it.key()) == family && it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    return ground;
}

// The search over one reading of the ground (its colours, or its families).
TMarkFound FindMarkOver(const QImage& shot, const TMark& mark, qreal scale, const QString& images, bool byFamilies)
{
    TMarkFound found;
    TMarkSearch search(shot, mark, images);
    // first over the shot's ground, coarsely at the nominal scale over the
    // whole shot
    search.SetBackground(GroundColour(shot, QRect(), byFamilies), scale);
    const TInkMap& nominal = search.At(scale).Ink;
    if (nominal.W == 0)
        return found;
    // (a large mark is first looked for in both maps made smaller, and its
    // place there refined in the full ones)
    const int f = std::max(1, nominal.H / 10);
    const TInkMap smallArea = Reduced(search.Area(), f), smallMark = Reduced(nominal, f);
    const auto everywhere = [](const TInkMap& area, const TInkMap& mark) {
        const int x0 = std::min(0, area.W - mark.W), x1 = std::max(0, area.W - mark.W);
        const int y0 = std::min(0, area.H - mark.H), y1 = std::max(0, area.H - mark.H);
        double best = -1;
        QPoint at;
        for (int oy = y0; oy <= y1; ++oy)
            for (int ox = x0; ox <= x1; ++ox)
                if (const double l = LikenessAt(area, mark, ox, oy); l > best) {
                    best = l;
                    at = QPoint(ox, oy);
                }
        return at;
    };
    const QPoint roughly = everywhere(smallArea, smallMark) * f;
    QPoint first = roughly;
    double firstLikeness = -1;
    for (int oy = roughly.y() - f; oy <= roughly.y() + f; ++oy)
        for (int ox = roughly.x() - f; ox <= roughly.x() + f; ++ox)
            if (const double l = LikenessAt(search.Area(), nominal, ox, oy); l > firstLikeness) {
                firstLikeness = l;
                first = QPoint(ox, oy);
            }
    const QSize nominalSize(nominal.W, nominal.H); // (the search's drawings are made anew below)

    // then over the colour around that place (a picture on a button of its
    // own colour, a caption beside a picture), refined around it over the
    // scales about the nominal one
    const int margin = std::max(3, nominalSize.height() / 4);
    const QRect box(first, nominalSize);
    const QRect ring = box.adjusted(-margin, -margin, margin, margin).intersected(shot.rect());
    const QRgb around =
        ring.isEmpty() ? search.Background() : GroundColour(shot.copy(ring), box.translated(-ring.topLeft()), byFamilies);
    search.SetBackground(around, scale);
    found.Likeness = -1;
    for (int step = -8; step <= 4; ++step) {
        const qreal k = scale * (1 + step * 0.01);
        const TInkMap& map = search.At(k).Ink;
        if (map.W == 0)
            continue;
        // the mark keeps its centre when its size changes
        const int cx = first.x() + (nominalSize.width() - map.W) / 2;
        const int cy = first.y() + (nominalSize.height() - map.H) / 2;
        for (int oy = cy - 4; oy <= cy + 4; ++oy)
            for (int ox = cx - 4; ox <= cx + 4; ++ox)
                if (const double l = LikenessAt(search.Area(), map, ox, oy); l > found.Likeness) {
                    found.Likeness = l;
                    found.Scale = k;
                    found.Place = QRect(ox, oy, map.W, map.H);
                }
    }
    found.Likeness = std::max(0.0, found.Likeness);
    found.Expected = search.At(found.Scale > 0 ? found.Scale : scale).Picture;
    return found;
}

} // namespace

TMarkFound FindMark(const QImage& shot, const TMark& mark, qreal scale, const QString& images)
{
    if (shot.isNull() || scale <= 0)
        return {};
    // A ground of one colour (a page, a button of its own colour) is its most
    // common colour; a gradient's is found by families of colours. The
    // better reading of the two counts.
    const TMarkFound byColour = FindMarkOver(shot, mark, scale, images, false);
    const TMarkFound byFamily = FindMarkOver(shot, mark, scale, images, true);
    return byFamily.Likeness > byColour.Likeness ? byFamily : byColour;
}

QRect PartPlace(const TMark& whole, const TMarkFound& found, const TMark& part, const QString& images)
{
    const qreal scale = found.Scale > 0 ? found.Scale : 1;
    const QRect wholeBox = OpaqueBox(whole.Render(scale, images));
    const QRect partBox = OpaqueBox(part.Render(scale, images));
    if (wholeBox.isEmpty() || partBox.isEmpty())
        return {};
    return partBox.translated(found.Place.topLeft() - wholeBox.topLeft());
}

TMarkFound FindPartAt(const QImage& shot, const TMark& whole, const TMarkFound& found, const TMark& part,
                      int tolerance, const QString& images)
{
    TMarkFound at;
    const QRect place = PartPlace(whole, found, part, images);
    if (shot.isNull() || place.isEmpty())
        return at;
    // the part over the colour around its place (the whole's own ground
    // there: a tab's fill around its arrow)
    const int margin = std::max(3, place.height() / 4);
    const QRect ring = place.adjusted(-margin, -margin, margin, margin).intersected(shot.rect());
    TMarkSearch search(shot, part, images);
    const QRgb around = ring.isEmpty() ? CommonColour(shot)
                                       : GroundColour(shot.copy(ring), place.translated(-ring.topLeft()), true);
    search.SetBackground(around, found.Scale);
    const TRendered& drawn = search.At(found.Scale);
    if (drawn.Ink.W == 0)
        return at;
    at.Likeness = -1;
    for (int oy = place.top() - tolerance; oy <= place.top() + tolerance; ++oy)
        for (int ox = place.left() - tolerance; ox <= place.left() + tolerance; ++ox)
            if (const double l = LikenessAt(search.Area(), drawn.Ink, ox, oy); l > at.Likeness) {
                at.Likeness = l;
                at.Place = QRect(ox, oy, drawn.Ink.W, drawn.Ink.H);
            }
    at.Likeness = std::max(0.0, at.Likeness);
    at.Scale = found.Scale;
    at.Expected = drawn.Picture;
    return at;
}

} // namespace qm::test
