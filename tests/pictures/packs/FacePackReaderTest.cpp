/*
 * Tests the face-pack reader against packs written by the pack writer and against hand-built,
 * password-protected zips, comparing what it reads as short text lines. A fixture gives each test
 * a temporary home with the pack at in/pack.qmf, and its ReadAll turns each picture line's
 * ReadPicture result into "entry:tag:WxH" or a refusal. Tests cover a round trip through the
 * writer, matching index lines to stored entry names, the progress percentage, and a table of
 * hostile packs. For each hostile pack the test checks the open error, whether that error counts
 * as a limit, the per-line outcomes, and that no file outside the log folders and no temp zip path
 * appears or vanishes.
 */
#include "CraftedZip.h"
#include "PackFixture.h"
#include "pictures/packs/FacePackFormat.h"
#include "pictures/packs/FacePackReader.h"
#include "pictures/packs/FacePackWriter.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace qm;
using namespace qm::test;

namespace {

// Each test gets a fresh temporary home from TTempHomeTest, so packs and listings never carry over
// between tests.
class FacePackReaderTest : public TTempHomeTest {
protected:
    QString Pack() const { return Home.Root() + "/in/pack.qmf"; }
    // Every pack is written into in/, so that folder must exist before any writer or WriteRawZip
    // call.
    void SetUp() override { QDir().mkpath(Home.Root() + "/in"); }
    // Every file of the home but the daily log and its folders, which note
    // the refusals.
    QStringList Outside() const { return Below(Home.Root()).filter(QRegularExpression("^(?!Documents/Quillmere)")); }

    // Reads every picture line; gives "<entry>:<tag>:<w>x<h>", or
    // "<entry>:refused" ("<entry>:over a limit" when a limit is the
    // refusal's cause) per line.
    QStringList ReadAll(TFacePackReader& reader)
    {
        QStringList out;
        for (const TPackLine& line : reader.PictureLines()) {
            // A refused line does not stop the loop; later lines are still read, which the hostile
            // cases rely on.
            const ImageDecode::TResult r = reader.ReadPicture(line);
            out << (r.Ok() ? QStringLiteral("%1:%2:%3x%4")
                                 .arg(line.EntryName, line.Tag)
                                 .arg(r.Image.width())
                                 .arg(r.Image.height())
                           : line.EntryName + (r.OverLimit ? ":over a limit" : ":refused"));
        }
        return out;
    }
};

TEST_F(FacePackReaderTest, ReadsWhatTheWriterWrote)
{
    TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, Pack());
    ASSERT_TRUE(writer.Open());
    // The expectations below show what the writer does: this 240x240 face reads back as 71x71, and
    // the tag "WMEY" as "WME".
    writer.Add(1, "WMEY", SolidImage(240, 240));
    // An empty tag gives a name without a tag part and an empty tag field, and the 40x30 size is
    // kept.
    writer.Add(2, "", SolidImage(40, 30));
    ASSERT_TRUE(writer.Close());

    TFacePackReader reader(Pack());
    ASSERT_TRUE(reader.Open());
    // LineCount counts index lines, not pictures, so two pictures give three lines here.
    EXPECT_EQ(reader.LineCount(), 3);
    EXPECT_EQ(ReadAll(reader), (QStringList{"Id1_WME200614093005_001.jpg:WME:71x71", "Id2_200614093005_002.jpg::40x30"}));
}

TEST_F(FacePackReaderTest, IndexLinesAreMatchedAmongEntryNames)
{
    const QByteArray png = SolidPng(20, 20);
    // a.jpg is stored with a leading space; the line without backslash is
    // passed over; the index's name is in capitals; a name given twice is
    // read once.
    ASSERT_TRUE(WriteRawZip(Pack(),
                            {{" a.jpg", png},
                             {"b.jpg", png},
                             {"IMAGES_TAGS.TXT", "a.jpg \\ WMEY\r\nno backslash here\r\n  b.jpg  \\ BF\r\n"
                                                 "b.jpg \\ BF\r\nmissing.jpg \\ W\r\nTAGS LIST:\r\n"}},
                            PackPassword()));
    TFacePackReader reader(Pack());
    ASSERT_TRUE(reader.Open());
    // Six index lines give only four picture lines: the line without a backslash and "TAGS LIST:"
    // are not read as pictures.
    EXPECT_EQ(reader.LineCount(), 6);
    // The second "b.jpg" line is refused because the name was already read, and "missing.jpg" is
    // refused because no entry has that name.
    EXPECT_EQ(ReadAll(reader), (QStringList{"a.jpg:WMEY:20x20", "b.jpg:BF:20x20", "b.jpg:refused", "missing.jpg:refused"}));
}

TEST(FacePackProgressTest, ProgressOfEachLine)
{
    // 10 picture lines: the tenth is at 100.
    EXPECT_EQ(TFacePackReader::ProgressPercent(10, 10), 100);
    // ProgressPercent(done, total) gives done * 100 / total here, so 1 of 10 is 10.
    EXPECT_EQ(TFacePackReader::ProgressPercent(1, 10), 10);
    EXPECT_EQ(TFacePackReader::ProgressPercent(5, 10), 50);
    // An index without picture lines divides by nothing.
    EXPECT_EQ(TFacePackReader::ProgressPercent(0, 0), 100);
    // With a total of zero, any done count gives 100.
    EXPECT_EQ(TFacePackReader::ProgressPercent(1, 0), 100);
}

// Hostile packs: each is refused (as a whole or line by line), reads nothing
// outside the pack and writes nothing anywhere.
TEST_F(FacePackReaderTest, HostilePacksChangeNothing)
{
    const QByteArray png = SolidPng(10, 10);
    // 100 << 20 is 104857600 zero bytes.
    const QByteArray hundredMiB(100 << 20, '\0');
    struct TCase {
        const char* Name;
        // Make builds the pack and returns false when it could not.
        std::function<bool()> Make;
        TPackReadError Error;
        QStringList Lines;
    } cases[] = {
        {"entry ../x.png",
         [&] {
             // The "../" name is read as an entry inside the pack, so it succeeds; the Outside
             // check proves no file beside the pack is touched.
             return WriteRawZip(Pack(), {{"../x.png", png}, {"images_tags.txt", "../x.png \\ W\r\nTAGS LIST:\r\n"}},
                                PackPassword());
         },
         TPackReadError::preNone, {"../x.png:W:10x10"}},
        {"index naming a system file",
         [&] {
             // These names match no entry, so they are refused rather than read from disk.
             return WriteRawZip(Pack(),
                                {{"a.jpg", png}, {"images_tags.txt", "../../etc/hostname \\ W\r\n/etc/hostname \\ W\r\n"}},
                                PackPassword());
         },
         TPackReadError::preNone, {"../../etc/hostname:refused", "/etc/hostname:refused"}},
        {"20000 entries",
         [&] {
             QList<TRawEntry> many;
             for (int i = 0; i < 20000; ++i)
                 many.append(TRawEntry{QByteArray::number(i) + ".jpg", "x", false, false});
             many.append(TRawEntry{"images_tags.txt", "0.jpg \\ W\r\n"});
             // One entry over the count limit is enough to refuse the whole pack at Open.
             return WriteRawZip(Pack(), many, PackPassword());
         },
         TPackReadError::preTooManyEntries, {}},
        {"a 100 MiB entry",
         [&] {
             return WriteRawZip(Pack(),
                                {{"big.jpg", hundredMiB, true}, {"a.jpg", png},
                                 {"images_tags.txt", "big.jpg \\ W\r\na.jpg \\ W\r\n"}},
                                PackPassword());
         },
         TPackReadError::preNone, {"big.jpg:over a limit", "a.jpg:W:10x10"}},
        {"a deflate bomb",
         [&] {
             if (!WriteRawZip(Pack(), {{"bomb.jpg", hundredMiB, true, false}, {"images_tags.txt", "bomb.jpg \\ W\r\n", false, false}},
                              PackPassword()))
                 return false;
             // test::ReadAll is written in full because inside this fixture member the plain name
             // would find the fixture's own ReadAll. The declared size is rewritten to 1000, so
             // the data inflates past what the header states and the entry is refused, but not as
             // a limit.
             WriteFile(Pack(), WithDeclaredSize(test::ReadAll(Pack()), "bomb.jpg", 1000));
             return true;
         },
         TPackReadError::preNone, {"bomb.jpg:refused"}},
        {"a 60000 x 60000 PNG header",
         [&] {
             // Only the header is present; the declared 60000 x 60000 size alone is over a limit.
             return WriteRawZip(Pack(), {{"huge.jpg", PngHeaderOnly(60000, 60000)}, {"images_tags.txt", "huge.jpg \\ W\r\n"}},
                                PackPassword());
         },
         TPackReadError::preNone, {"huge.jpg:over a limit"}},
        {"a picture compressed by an unknown method",
         [&] {
             if (!WriteRawZip(Pack(), {{"odd.jpg", png}, {"a.jpg", png}, {"images_tags.txt", "odd.jpg \\ W\r\na.jpg \\ W\r\n"}},
                              PackPassword()))
                 return false;
             // An unknown method on a picture refuses only that line.
             WriteFile(Pack(), WithMethod(test::ReadAll(Pack()), 85, 0, "odd.jpg"));
             return true;
         },
         TPackReadError::preNone, {"odd.jpg:refused", "a.jpg:W:10x10"}},
        {"an index compressed by an unknown method",
         [&] {
             if (!WriteRawZip(Pack(), {{"a.jpg", png}, {"images_tags.txt", "a.jpg \\ W\r\n"}}, PackPassword()))
                 return false;
             // The same change on the index makes the whole pack unreadable at Open.
             WriteFile(Pack(), WithMethod(test::ReadAll(Pack()), 85, 0, "images_tags.txt"));
             return true;
         },
         TPackReadError::preIndexUnreadable, {}},
        {"a wrong password",
         [&] {
             return WriteRawZip(Pack(), {{"a.jpg", png}, {"images_tags.txt", "a.jpg \\ W\r\n"}}, "another password");
         },
         TPackReadError::preIndexUnreadable, {}},
        {"an index over 1 MiB",
         [&] {
             // (1 << 20) + 1 is 1048577 bytes, one byte past 1 MiB.
             return WriteRawZip(Pack(), {{"a.jpg", png}, {"images_tags.txt", QByteArray((1 << 20) + 1, 'x'), true}},
                                PackPassword());
         },
         TPackReadError::preIndexTooLarge, {}},
        {"no index", [&] { return WriteRawZip(Pack(), {{"a.jpg", png}}, PackPassword()); }, TPackReadError::preNoIndex, {}},
        {"not a zip",
         [&] {
             WriteFile(Pack(), png);
             return true;
         },
         TPackReadError::preNotOpened, {}},
    };
    const QString tempZip = QDir::tempPath() + "/zip";
    // The temp path is checked against its state before the loop, so an existing path neither
    // fails the test nor may be removed.
    const bool tempZipBefore = QFileInfo::exists(tempZip);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removing the previous case's pack keeps WriteFile-based cases from patching stale bytes.
        QFile::remove(Pack());
        ASSERT_TRUE(c.Make());
        // The listing is taken after Make, so the pack itself is part of both listings.
        const QStringList before = Outside();
        TFacePackReader reader(Pack());
        const bool opened = reader.Open();
        EXPECT_EQ(opened, c.Error == TPackReadError::preNone);
        EXPECT_EQ(reader.Error(), c.Error);
        // Only too many entries and an index over 1 MiB count as limits; an over-limit picture
        // line does not set this.
        EXPECT_EQ(reader.ErrorIsLimit(),
                  c.Error == TPackReadError::preTooManyEntries || c.Error == TPackReadError::preIndexTooLarge);
        if (opened) {
            EXPECT_EQ(ReadAll(reader), c.Lines);
        }
        reader.Close();
        // Any file the reader made, changed in name, or removed outside the log folders shows as a
        // listing difference.
        EXPECT_EQ(Outside().join('\n').toStdString(), before.join('\n').toStdString());
        EXPECT_EQ(QFileInfo::exists(tempZip), tempZipBefore);
    }
}

} // namespace
