/*
 * Checks the generated decoy faces and the library file written from them. It covers a contact
 * sheet saved for viewing, a 120-picture library read back through the data module and the library
 * manager, repeatability by seed, and the writer's handling of an empty request and of an existing
 * file. Variety is measured two ways: exact hashes, and a sampled pixel difference that distinct
 * bytes alone would not catch.
 */
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/LibraryWriter.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/library/PictureTag.h"
#include "core/AppPaths.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

using namespace qm;

namespace {
QString ScreenshotPath(const QString& name)
{
    // Creates the screenshots folder under the build tree if needed.
    const QString dir = test::BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Mean absolute difference per channel of two pictures of one size (0..255).
double MeanDifference(const QImage& a, const QImage& b)
{
    // Both pictures are converted to RGB32 so each pixel reads as one QRgb. The caller must pass
    // equal sizes, since only the first picture's size drives the loops.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    // Only every second row and column is read. For 240 by 240 that is 120 by 120 pixels, or 43200
    // channel values, which the divisor below counts.
    for (int row = 0; row < x.height(); row += 2) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); col += 2)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * (x.width() / 2) * (x.height() / 2));
}
} // namespace

class DecoyLibraryTest : public test::TTempHomeTest {};

TEST_F(DecoyLibraryTest, ContactSheetOfThirtyFaces)
{
    // Uses seed 1; only the save is checked, and the sheet is left for viewing.
    const QImage sheet = TDecoyGenerator(1).ContactSheet(30, 6, 160);
    ASSERT_TRUE(sheet.save(ScreenshotPath(QStringLiteral("decoy_contact_sheet.png"))));
}


TEST_F(DecoyLibraryTest, GeneratedLibraryOpensWithVariedTaggedFaces)
{
    QDir().mkpath(AppPaths::DatabaseDir());
    QString error;
    // Writes 120 pictures under seed 7; the count check below shows that the first option is the
    // number of pictures.
    ASSERT_TRUE(WriteDefaultLibrary(AppPaths::LibraryDatabasePath(), TLibraryWriterOptions{120, 7}, &error))
        << error.toStdString();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    TLibraryManager& lib = Model::LibraryManager();
    lib.LoadAllFromDB();
    ASSERT_EQ(lib.GetMainCount(), 120);

    QSet<QByteArray> hashes;
    QMap<QChar, int> letters[4];
    std::vector<QImage> images;
    for (int i = 0; i < lib.GetMainCount(); ++i) {
        TImageObject* p = lib.GetMainByIndex(i);
        EXPECT_FALSE(p->Used());
        const QImage& img = p->GetImage();
        ASSERT_EQ(img.size(), QSize(240, 240)) << i;
        // Hashing the raw bits finds exact duplicates only. The mean difference check further down
        // catches near-copies by requiring each neighbouring pair to differ by more than 12.
        hashes.insert(QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())), QCryptographicHash::Sha1));
        const QString tag = p->ImageTag();
        ASSERT_EQ(tag.size(), 4) << i;
        ASSERT_TRUE(PictureTag::IsValid(tag)) << tag.toStdString();
        for (int k = 0; k < 4; ++k) {
            EXPECT_NE(tag[k], PictureTag::Unset);
            letters[k][tag[k]] += 1;
        }
        images.push_back(img);
    }
    EXPECT_EQ(hashes.size(), 120); // every picture distinct
    // every letter of every position, evenly: 120 pictures hold each
    // ethnicity/gender/age combination twice or three times
    for (int k = 0; k < 4; ++k)
        for (QChar c : PictureTag::Letters(k))
            EXPECT_GE(letters[k].value(c), k == 3 ? 30 : 20) << k << " " << c.toLatin1();
    // and they look different, not just differ in a few pixels
    for (size_t i = 0; i + 1 < images.size(); ++i)
        EXPECT_GT(MeanDifference(images[i], images[i + 1]), 12.0) << i;
    dm.BeforeExit();
    Model::FreeLibraryManager();
}

TEST_F(DecoyLibraryTest, SameSeedSameFacesOtherSeedOtherFaces)
{
    // Two generators with seed 5 must agree in tag and PNG bytes at indices 0, 17 and 99, while
    // seed 6 must give other pixels.
    const TDecoyGenerator a(5), b(5), c(6);
    for (int i : {0, 17, 99}) {
        const TDecoyPortrait x = a.Generate(i), y = b.Generate(i), z = c.Generate(i);
        EXPECT_EQ(x.Tag, y.Tag);
        EXPECT_EQ(PictureToPng(x.Image), PictureToPng(y.Image));
        EXPECT_NE(PictureToPng(x.Image), PictureToPng(z.Image));
    }
}

TEST_F(DecoyLibraryTest, WriterRefusesAnEmptyLibraryAndReplacesAnOldFile)
{
    const QString path = Home.Root() + QStringLiteral("/lib.s3db");
    QString error;
    // A request for no pictures fails with a message and leaves no file.
    EXPECT_FALSE(WriteDefaultLibrary(path, TLibraryWriterOptions{0, 1}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(WriteDefaultLibrary(path, TLibraryWriterOptions{3, 1}, &error));
    // The second write replaces the first: the file holds 5 rows, VERSION reads 2 from the second
    // option, nothing is marked used, and no .tmp file is left behind.
    ASSERT_TRUE(WriteDefaultLibrary(path, TLibraryWriterOptions{5, 2}, &error));
    TSqliteConnection db;
    db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE")).toInt(), 5);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt(), 2);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED <> 0")).toInt(), 0);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}
