#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace qm::test {

// How strongly each pixel of a picture stands out from a background colour:
// 0 where it has that colour, 255 where it differs as much as the ink that
// is looked for (or more).
struct TInkMap {
    int W = 0;
    int H = 0;
    std::vector<quint8> V;
    int At(int x, int y) const { return x < 0 || y < 0 || x >= W || y >= H ? 0 : V[size_t(y) * size_t(W) + size_t(x)]; }
};

int ColourDistance(QRgb a, QRgb b);
// The most common colour of an area (a row's or a control's background,
// also when it is selected and filled).
QRgb CommonColour(const QImage& area);
// The picture's ink over the background; `full` is the distance from the
// background that counts as full ink.
TInkMap InkOf(const QImage& image, QRgb background, int full);

// How far the area shows the ink of `mark` with its top left corner at
// (ox, oy): one less the share of the ink that differs, over the mark's box
// and a margin around it (`tail` more at its right: ink beside a name
// counts as difference too); 0..1.
double LikenessAt(const TInkMap& area, const TInkMap& mark, int ox, int oy, int tail = 0);

// A name as the destination list draws it (DejaVu Sans Bold of 15 design
// pixels in the program's ink), at the window's scale, cut to its ink.
TInkMap RenderedName(const QString& name, qreal scale);
// The best likeness of the name in the left part of the area (the list
// draws names from the left), as drawn by the list at about that scale.
double NameLikeness(const TInkMap& area, const QString& name, qreal scale);

// What a user should see on a control, drawn by the test itself (never
// taken from the program's windows): a picture of the program's images
// folder, a caption in the design font (DejaVu Sans), or a drawing of the
// test's own; in design units, drawn at the scale the control is shown at.
struct TMark {
    QString What;        // for messages: "the gear"
    QString Picture;     // a file of images/ ("settings.svg"), drawn at Size
    QSizeF Size;         // the picture's or the drawing's design size
    QString Text;        // or a caption
    qreal FontSize = 0;  // its design pixel size
    bool Bold = false;
    // The caption marks a shortcut with '&', whose letter a button draws
    // underlined where the desktop shows shortcuts.
    bool Mnemonic = false;
    QColor Ink;
    // For words laid out in a box as a label lays them out (plain or rich
    // text, wrapped and aligned by Flags); an invalid box: the caption on
    // one line.
    QSizeF Box;
    int Flags = 0;
    std::function<void(QPainter&)> Paint; // or a drawing over Size
    // For a control that scales its drawing itself: its design width (the
    // mark's scale is then its width on the screen over this); 0: the scale
    // its page is shown at.
    qreal Across = 0;
    // Parts of the drawing that must each stand where the design puts them
    // (each drawn over the same design size as the whole: the arrow of a
    // tab), looked for once the whole is found.
    std::vector<TMark> Parts;

    static TMark OfPicture(const QString& what, const QString& picture, const QSizeF& size);
    static TMark OfText(const QString& text, qreal fontSize, bool bold, const QColor& ink);
    static TMark OfDrawing(const QString& what, const QSizeF& size, std::function<void(QPainter&)> paint);
    // Words as a label of that design size draws them (Qt's alignment and
    // wrapping flags).
    static TMark OfWords(const QString& text, qreal fontSize, bool bold, const QColor& ink, const QSizeF& box, int flags);
    // The mark at the scale on a transparent ground; `images` is the folder
    // of the program's pictures.
    QImage Render(qreal scale, const QString& images) const;
};

// Where a screen shot shows a mark best, and how like it it is there.
struct TMarkFound {
    double Likeness = 0; // 0..1
    QRect Place;         // in the shot
    qreal Scale = 0;
    QImage Expected;     // the mark as looked for, over the shot's background
};

// The best likeness of the mark anywhere in the shot, drawn at about the
// scale (a few hundredths either way: a control mapped to the screen may
// gain a pixel at each edge, and a picture drawn from a larger one may
// come out a little smaller).
TMarkFound FindMark(const QImage& shot, const TMark& mark, qreal scale, const QString& images);

// Where the design puts a part of a mark whose whole was found in the shot
// (`found`), and how like the part the shot is there: the best likeness
// within `tolerance` pixels of that place, at the scale the whole was
// found at (Place: where it is best, in the shot).
TMarkFound FindPartAt(const QImage& shot, const TMark& whole, const TMarkFound& found, const TMark& part,
                      int tolerance, const QString& images);
// The place in the shot where the design puts the part, given where the whole was found.
QRect PartPlace(const TMark& whole, const TMarkFound& found, const TMark& part, const QString& images);

} // namespace qm::test
