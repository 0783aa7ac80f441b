#include "PictureBytes.h"
#include "core/images/ImageDecode.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {
QByteArray Jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}
} // namespace

// What comes out of the bytes: a picture of the expected size, or a refusal
// whose reason names the cause.
TEST(ImageDecodeTest, DecodesSoundPicturesAndRefusesTheRestWithAReason)
{
    const QByteArray png = SolidPng(240, 240);
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QSize Expected; // invalid: refused
        const char* ReasonPart;
    } cases[] = {
        {"png", png, {240, 240}, ""},
        {"jpeg", Jpeg(64, 48), {64, 48}, ""},
        {"one pixel", SolidPng(1, 1), {1, 1}, ""},
        {"long strip at the side limit", SolidPng(16384, 1), {16384, 1}, ""},
        {"empty", QByteArray(), {}, "empty"},
        {"garbage", QByteArray("picture-7"), {}, "known format"},
        {"png cut short", png.left(60), {}, ""},
        {"png without its end", png.left(png.size() - 16), {}, ""},
        {"60000 x 60000 header", PngHeaderOnly(60000, 60000), {}, "no side may exceed 16384"},
        {"one side too long", PngHeaderOnly(16385, 2), {}, "no side may exceed"},
        {"6000 x 6000 header", PngHeaderOnly(6000, 6000), {}, "more than 32 megapixels"},
        {"zero width header", PngHeaderOnly(0, 10), {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const ImageDecode::TResult r = ImageDecode::Decode(c.Bytes);
        if (c.Expected.isValid()) {
            ASSERT_TRUE(r.Ok()) << r.Refusal.toStdString();
            EXPECT_EQ(r.Image.size(), c.Expected);
            EXPECT_TRUE(r.Refusal.isEmpty());
        } else {
            EXPECT_FALSE(r.Ok());
            EXPECT_TRUE(r.Image.isNull());
            EXPECT_FALSE(r.Refusal.isEmpty());
            EXPECT_TRUE(r.Refusal.contains(QLatin1String(c.ReasonPart))) << r.Refusal.toStdString();
        }
    }
}

TEST(ImageDecodeTest, LimitsAreThirtyTwoMegapixelsAndSixteenThousandPixelsASide)
{
    struct TCase {
        QSize Size;
        bool Allowed;
    } cases[] = {
        {{16384, 1953}, true},   // 31.99 megapixels
        {{16384, 1954}, false},  // 32.01 megapixels
        {{4000, 8000}, true},    // exactly 32 megapixels
        {{4001, 8000}, false},
        {{16385, 1}, false},
        {{1, 16385}, false},
        {{16384, 16384}, false}, // each side allowed, the area not
        {{0, 0}, false},
        {{-1, 5}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size.width() << " x " << c.Size.height());
        QString reason;
        EXPECT_EQ(ImageDecode::IsWithinLimits(c.Size, &reason), c.Allowed);
        EXPECT_EQ(reason.isEmpty(), c.Allowed);
    }
}

TEST(ImageDecodeTest, FilesAndDevicesGoThroughTheSameChecks)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    for (const auto& [path, bytes] : {std::pair{good, SolidPng(30, 20)}, std::pair{huge, PngHeaderOnly(60000, 60000)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_EQ(ImageDecode::DecodeFile(good).Image.size(), QSize(30, 20));
    EXPECT_FALSE(ImageDecode::DecodeFile(huge).Ok());
    const ImageDecode::TResult missing = ImageDecode::DecodeFile(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_FALSE(missing.Ok());
    EXPECT_TRUE(missing.Refusal.startsWith(QLatin1String("the file cannot be opened")));

    QBuffer closed;
    EXPECT_FALSE(ImageDecode::DecodeDevice(&closed).Ok());
    EXPECT_FALSE(ImageDecode::DecodeDevice(nullptr).Ok());
}
