/*
 * Exercises ImageDecode from the outside: Decode on byte arrays, DecodeFile on paths, DecodeDevice
 * on opened or unopened devices, IsWithinLimits on bare sizes and SniffFormat on a device's first
 * bytes. Each table-driven test runs every case through the same call and checks the TResult. A
 * good case must be Ok, with an image of the expected size and an empty Refusal. A bad case must
 * not be Ok, with a null image and a Refusal holding the expected phrase. The last test uses fixed
 * bytes rather than Qt's encoders, then checks through dlopen that decoding did not pull in the
 * SVG library.
 */
#include "PictureBytes.h"
#include "core/images/ImageDecode.h"

#include <QBuffer>
#include <dlfcn.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {
// Encodes a solid w by h picture as JPEG into memory; only the size is checked later, so the fill
// colour does not matter.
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
    // Made once so both truncation cases cut the same stream: one keeps only its first 60 bytes,
    // the other loses its last 16.
    const QByteArray png = SolidPng(240, 240);
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QSize Expected; // invalid: refused
        // An empty part matches any refusal, since every string contains the empty string, so
        // those cases only require that a refusal exists.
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
        // Every case shares the assertions below, so the trace names the case in each failure
        // message.
        SCOPED_TRACE(c.Name);
        const ImageDecode::TResult r = ImageDecode::Decode(c.Bytes);
        if (c.Expected.isValid()) {
            // ASSERT inside the loop ends the whole test at the first refused good picture,
            // printing the refusal text as the reason.
            ASSERT_TRUE(r.Ok()) << r.Refusal.toStdString();
            EXPECT_EQ(r.Image.size(), c.Expected);
            EXPECT_TRUE(r.Refusal.isEmpty());
        } else {
            EXPECT_FALSE(r.Ok());
            EXPECT_TRUE(r.Image.isNull());
            EXPECT_FALSE(r.Refusal.isEmpty());
            // A case-sensitive substring match, so refusal texts must keep the exact phrases
            // listed in the table.
            EXPECT_TRUE(r.Refusal.contains(QLatin1String(c.ReasonPart))) << r.Refusal.toStdString();
        }
    }
}

// Worked bounds: 4000 x 8000 = 32,000,000 is allowed and 4001 x 8000 = 32,008,000 is not, so the
// area limit is inclusive; 16384 x 1953 = 31,997,952 passes, 16384 x 1954 = 32,014,336 fails.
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
        // An allowed size must leave the reason empty and a refused one must fill it; reason is a
        // fresh empty string in each case.
        EXPECT_EQ(reason.isEmpty(), c.Allowed);
    }
}

// The file and device entry points must agree with Decode: a good file decodes, a header-only
// 60000 x 60000 file is refused, and a missing file, an unopened buffer and a null device are
// refused too.
TEST(ImageDecodeTest, FilesAndDevicesGoThroughTheSameChecks)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    // Each QFile is closed when it leaves scope at the end of its iteration, so the bytes are on
    // disk before DecodeFile reads them.
    for (const auto& [path, bytes] : {std::pair{good, SolidPng(30, 20)}, std::pair{huge, PngHeaderOnly(60000, 60000)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_EQ(ImageDecode::DecodeFile(good).Image.size(), QSize(30, 20));
    EXPECT_FALSE(ImageDecode::DecodeFile(huge).Ok());
    const ImageDecode::TResult missing = ImageDecode::DecodeFile(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_FALSE(missing.Ok());
    // The missing file's refusal must begin with this phrase, which sets it apart from a decoding
    // refusal.
    EXPECT_TRUE(missing.Refusal.startsWith(QLatin1String("the file cannot be opened")));

    // Never opened, so DecodeDevice is handed a device it cannot read from.
    QBuffer closed;
    EXPECT_FALSE(ImageDecode::DecodeDevice(&closed).Ok());
    EXPECT_FALSE(ImageDecode::DecodeDevice(nullptr).Ok());
}

namespace {
// Same in-memory encoding as Jpeg, for any format name Qt's writers accept.
QByteArray Saved(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process,
// without loading it, so this only reports an earlier load.
bool SvgLibraryLoaded() { return dlopen("libQt6Svg.so.6", RTLD_NOW | RTLD_NOLOAD) != nullptr; }
} // namespace

// The format is taken from the first bytes for the usual formats, whatever
// the file is called; anything else is left to Qt's own detection.
TEST(ImageDecodeTest, TheUsualFormatsAreKnownByTheirFirstBytes)
{
    QImage small(6, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    const QByteArray svg("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='5'><rect width='8' height='5'/></svg>");
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        // Empty means SniffFormat names no format and decoding falls to Qt's own detection.
        const char* Sniffed;
        QSize Expected;
    } cases[] = {
        {"png", Saved(small, "PNG"), "png", {6, 4}},
        {"jpeg", Saved(small, "JPEG"), "jpeg", {6, 4}},
        {"gif", gif, "gif", {1, 1}},
        {"bmp", Saved(small, "BMP"), "bmp", {6, 4}},
        {"ico (by Qt's detection)", Saved(small, "ICO"), "", {6, 4}},
        {"svg (by Qt's detection)", svg, "", {8, 5}},
        {"text", QByteArray("BMP is not a bitmap"), "bmp", {}},
    };
    // The text case starts with the two letters of the BMP signature, so it is sniffed as bmp yet
    // must still fail to decode: the sniff only picks the reader.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QBuffer buffer;
        buffer.setData(c.Bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(ImageDecode::SniffFormat(&buffer), QByteArray(c.Sniffed));
        // SniffFormat must rewind to position 0, otherwise DecodeDevice would start reading after
        // the bytes it peeked.
        EXPECT_EQ(buffer.pos(), 0);
        const ImageDecode::TResult r = ImageDecode::DecodeDevice(&buffer);
        if (c.Expected.isValid())
            EXPECT_EQ(r.Image.size(), c.Expected) << r.Refusal.toStdString();
        else
            EXPECT_FALSE(r.Ok());
    }

    // A file named for another format is read by its content.
    QTemporaryDir dir;
    // A .png name over JPEG content shows that the suffix does not choose the reader.
    const QString misnamed = dir.filePath(QStringLiteral("picture.png"));
    QFile f(misnamed);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Saved(small, "JPEG"));
    f.close();
    EXPECT_EQ(ImageDecode::DecodeFile(misnamed).Image.size(), QSize(6, 4));
}

// Decoding the pictures a start decodes (PNG and JPEG from the vault and the
// program folder) does not load the SVG plugin's library: Qt's detection
// would load every image plugin to ask each about the data.
TEST(ImageDecodeTest, UsualPicturesAreDecodedWithoutLoadingTheOtherImagePlugins)
{
    // Skipped rather than failed, because if an earlier test in this process loaded the library
    // the final check could prove nothing.
    if (SvgLibraryLoaded())
        GTEST_SKIP() << "the SVG library is loaded before the test";
    // made outside Qt (encoding through Qt may load the plugins itself)
    const QByteArray jpeg = QByteArray::fromBase64(
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYU"
        "GBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAAEAAYD"
        "AREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAVAQEBAAAAAAAAAAAAAAAAAAAGCf/EABQRAQAA"
        "AAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/AD3VTB3/2Q==");
    const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAYAAAAEAQMAAACXytwAAAAABlBMVEUAAP////973JksAAAAC0lEQVQI12Ng"
                                                  "gAAAAAgAAS8g3TEAAAAASUVORK5CYII=");
    // Both decodes run before the check, so a plugin loaded for either the PNG or the JPEG makes
    // the last expectation fail.
    EXPECT_EQ(ImageDecode::Decode(png).Image.size(), QSize(6, 4));
    EXPECT_EQ(ImageDecode::Decode(jpeg).Image.size(), QSize(6, 4));
    EXPECT_FALSE(SvgLibraryLoaded());
}
