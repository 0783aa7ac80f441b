/*
 * Checks how UnzipZipFile sorts an album pack by what it reads. A pack with a single picture comes
 * back as that picture for the editor and stores nothing, while several pictures become cover rows
 * in SPLASHIMAGES under one sync part. AlbumPack writes real packs through TFacePackWriter. The
 * second test writes raw zips with chosen entries and password, and checks that each wrong
 * password, missing or oversized index, non-image entry or picture beyond the reader's limits is
 * counted as refused or over the limit. Only the readable pictures are stored.
 */
#include "tests/pictures/album/AlbumFixture.h"
#include "tests/pictures/packs/PackFixture.h"
#include "pictures/imageeditor/EditorPackImport.h"
#include "pictures/packs/FacePackWriter.h"

using namespace qm;
using namespace qm::test;

namespace {

class EditorPackImportTest : public AlbumFixture {
protected:
    // Picture i is (300 + i) x 450 in its own colour, so a pack of one reads back as 300 x 450.
    // The count is part of the file name, so packs of different sizes get different files.
    QString AlbumPack(int pictures)
    {
        const QString path = Home.Documents() + QString("/album-%1.qmf").arg(pictures);
        TFacePackWriter writer(TPackKind::pkAlbum, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), path);
        EXPECT_TRUE(writer.Open());
        for (int i = 0; i < pictures; ++i)
            writer.Add(i + 1, {}, SolidImage(300 + i, 450, QColor(30 * i, 120, 200)));
        EXPECT_TRUE(writer.Close());
        return path;
    }
};

TEST_F(EditorPackImportTest, OnePictureGoesToTheEditorSeveralBecomeCovers)
{
    const int parts = SyncParts();
    // One picture gives epkOnePicture with the picture itself, and SPLASHIMAGES stays empty.
    const TEditorPackImport one = UnzipZipFile(DM.UserDB(), AlbumPack(1));
    EXPECT_EQ(one.Kind, TEditorPackImport::epkOnePicture);
    EXPECT_EQ(one.Picture.size(), QSize(300, 450));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES"), QStringList{"0"});

    const TEditorPackImport three = UnzipZipFile(DM.UserDB(), AlbumPack(3));
    EXPECT_EQ(three.Kind, TEditorPackImport::epkCovers);
    EXPECT_EQ(three.Covers, 3);
    // Grouping by TYPE_USER gives one row, "1|3|3". All three covers share TYPE_USER 1, and
    // COUNT(DISTINCT UNICKID) shows each has its own UNICKID.
    EXPECT_EQ(Rows("SELECT TYPE_USER, COUNT(*), COUNT(DISTINCT UNICKID) FROM SPLASHIMAGES GROUP BY TYPE_USER"),
              QStringList{"1|3|3"});
    EXPECT_EQ(SyncParts(), parts + 1); // one sync part for the series
}

TEST_F(EditorPackImportTest, ForeignOrBrokenPacksAddNothing)
{
    const QString path = Home.Documents() + "/bad.qmf";
    const QByteArray png = SolidPng(12, 12);
    // Refused counts entries that were not read as pictures. In "one entry no picture" the text
    // entry b.jpg is refused and a.jpg and c.jpg become the 2 covers. OverLimit and LimitRefusal
    // default to 0 and empty for cases that touch no reader limit.
    struct TCase {
        const char* Name;
        QList<TRawEntry> Entries;
        QString Password;
        TEditorPackImport::TKind Kind;
        int Covers, Refused;
        int OverLimit = 0;
        QString LimitRefusal = {};
    } cases[] = {
        {"another password", {{"a.jpg", png}, {"images_tags.txt", "a.jpg \\ \r\nTAGS LIST:\r\n"}}, "other",
         TEditorPackImport::epkNotValid, 0, 0},
        {"no index", {{"a.jpg", png}}, PackPassword(), TEditorPackImport::epkNotValid, 0, 0},
        {"one entry no picture",
         {{"a.jpg", png}, {"b.jpg", "text"}, {"c.jpg", png}, {"images_tags.txt", "a.jpg \\ \r\nb.jpg \\ \r\nc.jpg \\ \r\n"}},
         PackPassword(), TEditorPackImport::epkCovers, 2, 1},
        {"a lone entry that is no picture", {{"b.jpg", "text"}, {"images_tags.txt", "b.jpg \\ \r\nTAGS LIST:\r\n"}},
         PackPassword(), TEditorPackImport::epkOnePicture, 0, 1},
        // beyond a limit of the reader: the refusal names it
        {"a lone picture over the pixel limit",
         {{"b.jpg", PngHeaderOnly(8000, 5000)}, {"images_tags.txt", "b.jpg \\ \r\nTAGS LIST:\r\n"}}, PackPassword(),
         TEditorPackImport::epkOnePicture, 0, 1, 1, "the picture is 8000 x 5000 pixels, more than 32 megapixels"},
        {"one of three over the pixel limit, one no picture",
         {{"a.jpg", png}, {"b.jpg", PngHeaderOnly(8000, 5000)}, {"c.jpg", "text"},
          {"images_tags.txt", "a.jpg \\ \r\nb.jpg \\ \r\nc.jpg \\ \r\n"}},
         PackPassword(), TEditorPackImport::epkCovers, 1, 2, 1, "the picture is 8000 x 5000 pixels, more than 32 megapixels"},
        {"an index over 1 MiB", {{"a.jpg", png}, {"images_tags.txt", QByteArray((1 << 20) + 1, 'x')}}, PackPassword(),
         TEditorPackImport::epkNotValid, 0, 0, 0, "the tag file is larger than the 1 MiB a pack's tag file may be"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the table before each case makes the final row count equal that case's Covers
        // alone.
        DM.UserDB().Exec("DELETE FROM SPLASHIMAGES");
        ASSERT_TRUE(WriteRawZip(path, c.Entries, c.Password));
        const TEditorPackImport r = UnzipZipFile(DM.UserDB(), path);
        EXPECT_EQ(r.Kind, c.Kind);
        EXPECT_EQ(r.Covers, c.Covers);
        EXPECT_EQ(r.Refused, c.Refused);
        EXPECT_EQ(r.OverLimit, c.OverLimit);
        EXPECT_EQ(r.LimitRefusal, c.LimitRefusal);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES"), QStringList{QString::number(c.Covers)});
    }
}

} // namespace
