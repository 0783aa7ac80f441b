/*
 * Checks PictureKind's photograph test on real and drawn faces. The helpers cut faces from a
 * fixture photograph, optionally passing them through a PNG or JPEG encoder, and paint flat cards;
 * TDecoyGenerator supplies the decoys. The first test expects each single image to be classified
 * correctly. The second expects PhotographsAmongDrawings to hold only for own photographs among
 * decoys that are all drawings, with the library in use and the look-alikes known. SmoothShare is
 * printed beside a failed check.
 */
#include "Astronaut.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/PictureKind.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// The test photograph, from the build's fixtures or else the source tree's.
QImage Photograph()
{
    // Tries the build's fixture path first and falls back to the source tree. A missing image
    // records a failure without aborting, so callers check isNull themselves.
    QImage photo(test::AstronautPath());
    if (photo.isNull())
        photo = QImage(test::SourceDir() + QStringLiteral("/fixtures/astronaut.png"));
    EXPECT_FALSE(photo.isNull()) << "missing fixture astronaut.png (scripts/fixtures.sh <build-dir>)";
    return photo;
}

// A cut of the photograph as the face editor stores it: 240 x 240.
QImage FaceCut(const QImage& photo, const QRect& cut, const char* format = nullptr, int quality = -1)
{
    // IgnoreAspectRatio stretches cuts that are not square, as in the whole-picture case.
    QImage face = photo.copy(cut).scaled(240, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!format)
        return face;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving and decoding again gives the face the encoder's compression artefacts at the given
    // quality, and the classifier must still call the result a photograph.
    face.save(&buffer, format, quality);
    return QImage::fromData(bytes);
}

// A flat drawing: a coloured card with a white ring (the real-X tests' own faces).
QImage Card(int index)
{
    QImage face(240, 240, QImage::Format_RGB32);
    face.fill(QColor(235, 20, 225));
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    // The index widens the ring, so cards with different indexes are not identical.
    p.setPen(QPen(Qt::white, 14 + index));
    p.drawEllipse(QRectF(60, 50, 120, 140));
    return face;
}

} // namespace

// Every bundled decoy is a drawing; cuts of a photograph are photographs,
// stored as PNG or as JPEG, tight or wide.
TEST(PictureKind, TheBundledDecoysAreDrawingsAndPhotographsArePhotographs)
{
    const TDecoyGenerator decoys(1);
    // Decoys 0 to 119 of the seed-1 generator are all expected to be drawings.
    for (int i = 0; i < 120; ++i) {
        const QImage decoy = decoys.Generate(i).Image;
        EXPECT_FALSE(PictureKind::LooksLikePhotograph(decoy))
            << "decoy " << i << " smooth share " << PictureKind::SmoothShare(decoy);
    }
    const QImage photo = Photograph();
    ASSERT_FALSE(photo.isNull());
    struct TCase {
        const char* Name;
        QImage Face;
        bool Photograph;
    };
    const TCase cases[] = {
        {"face, PNG", FaceCut(photo, QRect(150, 30, 220, 220)), true},
        {"face, JPEG 85", FaceCut(photo, QRect(150, 30, 220, 220), "JPG", 85), true},
        {"face, JPEG 50", FaceCut(photo, QRect(150, 30, 220, 220), "JPG", 50), true},
        {"tight face", FaceCut(photo, QRect(180, 60, 120, 120)), true},
        {"whole picture", FaceCut(photo, photo.rect()), true},
        {"flat card", Card(0), false},
        {"empty", QImage(), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PictureKind::LooksLikePhotograph(c.Face), c.Photograph)
            << c.Name << ": smooth share " << PictureKind::SmoothShare(c.Face);
}

// The verdict: own photographs among decoys that are all drawings, and
// nothing else, is told; unknown look-alikes decide nothing.
TEST(PictureKind, PhotographsAmongDrawingsOnlyWhenEveryDecoyAtHandIsADrawing)
{
    const QImage photo = Photograph();
    ASSERT_FALSE(photo.isNull());
    const QImage ownPhoto = FaceCut(photo, QRect(150, 30, 220, 220));
    const QImage otherPhoto = FaceCut(photo, QRect(100, 0, 300, 300), "JPG", 80);
    const TDecoyGenerator generator(9);
    const QImage drawn1 = generator.Generate(0).Image;
    const QImage drawn2 = generator.Generate(1).Image;
    struct TCase {
        const char* Name;
        PictureKind::TSample Sample;
        bool StandOut;
    };
    const auto sample = [](QList<QImage> own, QList<QImage> decoys, bool library = true, bool unknown = false) {
        PictureKind::TSample s;
        s.OwnFaces = std::move(own);
        s.Decoys = std::move(decoys);
        s.LibraryInUse = library;
        s.DecoysUnknown = unknown;
        return s;
    };
    // The verdict needs a photograph among the own faces, every decoy a drawing, the library in
    // use and the look-alikes known; one photograph among the decoys spoils it. With the library
    // in use, an empty decoy list still gives true; without the library it gives false.
    const TCase cases[] = {
        {"own photographs, drawn decoys", sample({ownPhoto, Card(1)}, {drawn1, drawn2}), true},
        {"own photograph, only the library at hand", sample({ownPhoto}, {}), true},
        {"own drawings", sample({Card(1), drawn1}, {drawn2}), false},
        {"a photograph among the decoys", sample({ownPhoto}, {drawn1, otherPhoto}), false},
        {"look-alikes not at hand", sample({ownPhoto}, {drawn1}, true, true), false},
        {"no decoys at all", sample({ownPhoto}, {}, false), false},
        {"no own faces", sample({}, {drawn1}), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PictureKind::PhotographsAmongDrawings(c.Sample), c.StandOut) << c.Name;
}
