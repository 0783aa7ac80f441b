/*
 * Tests the face-pack naming helpers, the shrinking of faces to at most 71 pixels, the writer that
 * builds a password-protected stored zip, and the export routine that drives the writer through
 * hooks. FacePack helpers turn a time stamp, an id, a tag and a running counter into entry names
 * and index lines. TFacePackWriter takes pictures through Open and Add and writes the archive only
 * at Close. Written packs are read back with the unzip and zipinfo command-line tools under the
 * settings' pack password. ExportFacePack is run with recording hooks in place of dialogs.
 */
#include "PackFixture.h"
#include "core/AppPaths.h"
#include "core/files/DataFolders.h"
#include "pictures/packs/FacePackExport.h"
#include "pictures/packs/FacePackFormat.h"
#include "pictures/packs/FacePackWriter.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace qm;
using namespace qm::test;

namespace {

// Each test runs in a temporary home from TTempHomeTest, and its packs go under that home's out
// folder.
class FacePackWriterTest : public TTempHomeTest {
protected:
    QString PackPath(const QString& name = QStringLiteral("p.qmf")) const { return Home.Root() + "/out/" + name; }
    QByteArray Unzip(const QString& pack, const QString& entry) const
    {
        // With -p, unzip writes the entry's bytes to standard output, so the result is the raw
        // entry content; only the exit code is checked.
        const TToolResult r = RunTool("unzip", {"-P", PackPassword(), "-p", pack, entry});
        EXPECT_EQ(r.ExitCode, 0) << r.Output.constData();
        return r.Output;
    }
    // zipinfo's short lines of the entries: permissions .. name.
    QStringList ZipInfoLines(const QString& pack) const
    {
        const TToolResult r = RunTool("zipinfo", {pack});
        EXPECT_EQ(r.ExitCode, 0) << r.Output.constData();
        QStringList lines;
        // Only entry lines begin with '-', the regular-file permission string, so the header and
        // total lines drop out and one line per entry remains, in archive order.
        for (const QByteArray& l : r.Output.split('\n'))
            if (l.startsWith('-'))
                lines << QString::fromLatin1(l);
        return lines;
    }
};

TEST(FacePackFormatTest, NamesTagsAndCounters)
{
    // Stamp writes the date and time as yymmddhhmmss, so kPackStamp (2020-06-14 09:30:05) gives
    // 200614093005.
    const QString stamp = FacePack::Stamp(kPackStamp);
    EXPECT_EQ(stamp, "200614093005");
    struct {
        QString Tag, Tag3;
    } tags[] = {{"WMEY", "WME"}, {"--", "--"}, {"", ""}, {"WME", "WME"}, {"ABCDE", "ABC"}};
    // Tag3 keeps at most the first three characters, so WMEY becomes WME; shorter tags pass
    // through unchanged, including empty and '--'.
    for (const auto& t : tags)
        EXPECT_EQ(FacePack::Tag3(t.Tag), t.Tag3) << t.Tag.toStdString();
    // A face name is Id, the id, an underscore, the short tag joined to the stamp, an underscore
    // and a three-digit counter. An empty tag puts the stamp right after the underscore.
    EXPECT_EQ(FacePack::FaceEntryName(12, "WME", stamp, 1), "Id12_WME200614093005_001.jpg");
    EXPECT_EQ(FacePack::FaceEntryName(12, "", stamp, 1), "Id12_200614093005_001.jpg");
    EXPECT_EQ(FacePack::AlbumEntryName(7, stamp, 12), "Id7_200614093005_012.jpg");
    // A counter wider than three digits keeps all its digits.
    EXPECT_EQ(FacePack::Counter(1234), "1234");
    // An index line is the entry name, a space, a backslash, a space and the tag, so an empty tag
    // leaves a trailing space.
    EXPECT_EQ(FacePack::IndexLine("a.jpg", ""), "a.jpg \\ ");
    // Tags from a file are cut to a tag code.
    struct {
        QString Raw, Cut;
    } cuts[] = {{"WME", "WME"}, {"WMEYX", "WMEY"}, {"--", "--"}, {"", ""}, {"x\"; DROP", "----"}, {"WQE", "W-E"}};
    // CutTag keeps up to four characters and turns each character it does not accept into '-'.
    // WMEYX loses its X, WQE becomes W-E, and the quoted text becomes four dashes.
    for (const auto& c : cuts)
        EXPECT_EQ(FacePack::CutTag(c.Raw), c.Cut) << c.Raw.toStdString();
    // The pack's file name is the stamp plus .qmf, placed in QMPics under the Quillmere data
    // folder.
    EXPECT_TRUE(FacePack::PackPath(stamp).endsWith("/Quillmere/QMPics/200614093005.qmf"));
}

TEST(FacePackFormatTest, FacesLargerThan71AreReducedTo71WithTransparentMargins)
{
    struct {
        QSize In, Out, Inner;
    } cases[] = {
        {{240, 240}, {71, 71}, {71, 71}}, {{71, 71}, {71, 71}, {71, 71}}, {{60, 70}, {60, 70}, {60, 70}},
        {{60, 80}, {71, 71}, {53, 71}},   {{200, 50}, {71, 71}, {71, 18}},
    };
    // A side over 71 makes the face scale to fit 71 while keeping its shape. 60x80 scales by 71/80
    // to 53.25x71 and is drawn 53 wide; 200x50 scales by 71/200 to 71x17.75 and is drawn 18 high.
    // Faces that already fit keep their own size.
    for (const auto& c : cases) {
        // A solid red picture is opaque everywhere, so the opaque box in the output is exactly
        // where the face was drawn.
        const QImage out = FacePack::ReduceFace(SolidImage(c.In.width(), c.In.height(), Qt::red));
        ASSERT_EQ(out.size(), c.Out) << c.In.width() << "x" << c.In.height();
        // The face covers Inner, centred; the rest is transparent.
        int opaqueLeft = -1, opaqueRight = -1, opaqueTop = -1, opaqueBottom = -1;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                if (qAlpha(out.pixel(x, y)) > 128) {
                    opaqueLeft = opaqueLeft < 0 ? x : std::min(opaqueLeft, x);
                    opaqueRight = std::max(opaqueRight, x);
                    opaqueTop = opaqueTop < 0 ? y : std::min(opaqueTop, y);
                    opaqueBottom = std::max(opaqueBottom, y);
                }
        EXPECT_EQ(opaqueRight - opaqueLeft + 1, c.Inner.width());
        EXPECT_EQ(opaqueBottom - opaqueTop + 1, c.Inner.height());
        // The two margins may differ by one pixel when the space left is odd: 71 - 53 = 18 splits
        // evenly into 9 and 9, while 71 - 18 = 53 cannot split evenly.
        EXPECT_LE(std::abs(opaqueLeft - (c.Out.width() - 1 - opaqueRight)), 1);
        EXPECT_LE(std::abs(opaqueTop - (c.Out.height() - 1 - opaqueBottom)), 1);
    }
}

TEST_F(FacePackWriterTest, FacePackReadBackByTheStockTools)
{
    const QString pack = PackPath();
    TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, pack);
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Add(12, "WMEY", SolidImage(240, 240, Qt::red)));
    EXPECT_TRUE(writer.Add(13, "WME", QImage())); // no picture: skipped, number used
    EXPECT_TRUE(writer.Add(14, "", SolidImage(60, 80, Qt::blue)));
    EXPECT_TRUE(writer.Add(15, "--", SolidImage(50, 50, Qt::green)));
    EXPECT_FALSE(QFileInfo::exists(pack)); // nothing until Close
    ASSERT_TRUE(writer.Close());
    // Written counts pictures stored, and Visited counts every Add, the skipped one included. That
    // is why the counters in the names go from 001 to 003.
    EXPECT_EQ(writer.Written(), 3);
    EXPECT_EQ(writer.Visited(), 4);

    const QStringList info = ZipInfoLines(pack);
    // The archive holds three pictures and the index.
    ASSERT_EQ(info.size(), 4);
    const QStringList names = {"Id12_WME200614093005_001.jpg", "Id14_200614093005_003.jpg",
                               "Id15_--200614093005_004.jpg", "images_tags.txt"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(info[i].endsWith(names[i])) << info[i].toStdString(); // the index last
        EXPECT_TRUE(info[i].contains(" stor ")) << info[i].toStdString(); // stored
        // zipinfo prints the text/binary flag in upper case for an encrypted entry. The character
        // after it is the extra-field flag, hence the \S.
        EXPECT_TRUE(info[i].contains(QRegularExpression(" [TB]\\S stor "))) << info[i].toStdString(); // encrypted: upper-case text/binary flag
    }
    // Index lines follow entry order, carry the three-letter tag and end in CRLF, and the list
    // closes with TAGS LIST:. The skipped id 13 has no line.
    EXPECT_EQ(Unzip(pack, "images_tags.txt"), QByteArray("Id12_WME200614093005_001.jpg \\ WME\r\n"
                                                         "Id14_200614093005_003.jpg \\ \r\n"
                                                         "Id15_--200614093005_004.jpg \\ --\r\n"
                                                         "TAGS LIST:\r\n"));
    // Entries are PNG whatever their names say; faces at most 71 x 71.
    const struct {
        QString Name;
        QSize Size;
    } pictures[] = {{names[0], {71, 71}}, {names[1], {71, 71}}, {names[2], {50, 50}}};
    for (const auto& p : pictures) {
        const QByteArray bytes = Unzip(pack, p.Name);
        EXPECT_TRUE(bytes.startsWith("\x89PNG")) << p.Name.toStdString();
        QImage img;
        ASSERT_TRUE(img.loadFromData(bytes, "PNG"));
        EXPECT_EQ(img.size(), p.Size);
    }
    // A wrong password gets nothing out.
    const TToolResult wrong = RunTool("unzip", {"-P", "not-the-password", "-p", pack, "images_tags.txt"});
    // With the wrong password the tool either fails or gives garbled bytes; either way the output
    // is not the index.
    EXPECT_NE(wrong.Output, Unzip(pack, "images_tags.txt"));
}

TEST_F(FacePackWriterTest, AlbumPackCarriesFullSizePicturesWithoutTags)
{
    const QString pack = PackPath();
    // An album pack keeps pictures at full size and drops the tag, so the line for id 31 ends with
    // an empty tag although WMEY was given.
    TFacePackWriter writer(TPackKind::pkAlbum, kPackStamp, pack);
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Add(31, "WMEY", SolidImage(571, 857)));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(Unzip(pack, "images_tags.txt"), QByteArray("Id31_200614093005_001.jpg \\ \r\nTAGS LIST:\r\n"));
    QImage img;
    ASSERT_TRUE(img.loadFromData(Unzip(pack, "Id31_200614093005_001.jpg"), "PNG"));
    EXPECT_EQ(img.size(), QSize(571, 857));
}

TEST_F(FacePackWriterTest, APackWithoutPicturesIsNotWritten)
{
    const QString pack = PackPath();
    TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, pack);
    ASSERT_TRUE(writer.Open());
    // A null picture is visited but not written, which leaves the pack with no pictures.
    EXPECT_TRUE(writer.Add(1, "", QImage()));
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(QFileInfo::exists(pack));
    // Below is also empty when out was never made, so this checks that no folder or partial file
    // was left behind.
    EXPECT_TRUE(Below(Home.Root() + "/out").isEmpty());
}

// The export as the windows run it: nothing selected, written and offered,
// and a pack that could not be written.
TEST_F(FacePackWriterTest, ExportSaysWhatHappened)
{
    // This is the pack folder. Each case deletes it, so the export has to make it again.
    const QString pics = AppPaths::DataSubFolder(DataFolders::Pics);
    // The pictures are made on demand: id 5 gives an 80x80 picture and id 6 gives none, so one
    // picture is written of two visited.
    const QList<TPackItem> two = {{5, "WMEY", [] { return SolidImage(80, 80); }}, {6, "", [] { return QImage(); }}};
    struct TCase {
        const char* Name;
        QList<TPackItem> Items;
        bool PicsIsAFile;
        bool AnswerYes;
        TPackExportResult Result;
        QStringList Messages;
        QStringList Questions;
        int Sent;
    } cases[] = {
        {"nothing selected", {}, false, true, TPackExportResult::perNothingSelected, {"No images selected"}, {}, 0},
        {"written, sent", two, false, true, TPackExportResult::perWritten, {}, {"Send file ?"}, 1},
        {"written, kept", two, false, false, TPackExportResult::perWritten, {}, {"Send file ?"}, 0},
        {"folder unusable", two, true, true, TPackExportResult::perFailed, {kPackWriteFailedText}, {}, 0},
    };
    // Each case adds one more second to the stamp, so every pack gets its own file name.
    int second = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(pics).removeRecursively();
        // Removing both a folder and a plain file at this path restores the same start after the
        // case that leaves a file there.
        QFile::remove(pics);
        if (c.PicsIsAFile) {
            QDir().mkpath(QFileInfo(pics).absolutePath());
            // A plain file where QMPics belongs stops the folder from being made, so the pack
            // cannot be written and the failure text is shown.
            WriteFile(pics, "in the way");
        }
        QStringList messages, questions;
        QList<std::pair<int, int>> progress;
        int sent = 0;
        QString sentPath;
        TPackExportHooks hooks;
        hooks.OnProgress = [&](int done, int total) { progress << std::make_pair(done, total); };
        hooks.AskYesNo = [&](const QString& q) {
            questions << q;
            return c.AnswerYes;
        };
        hooks.SendFile = [&](const QString& path) {
            ++sent;
            sentPath = path;
        };
        hooks.ShowMessage = [&](const QString& m) { messages << m; };
        const QDateTime stamp = kPackStamp.addSecs(++second);
        // The third argument is the message shown when the item list is empty.
        const TPackExportOutcome out = ExportFacePack(TPackKind::pkFaces, c.Items, "No images selected", hooks, stamp);
        EXPECT_EQ(out.Result, c.Result);
        EXPECT_EQ(messages, c.Messages);
        EXPECT_EQ(questions, c.Questions);
        EXPECT_EQ(sent, c.Sent);
        if (c.Result == TPackExportResult::perWritten) {
            // QMPics is made when missing; the pack stays there either way.
            EXPECT_EQ(out.Path, pics + "/" + FacePack::Stamp(stamp) + ".qmf");
            EXPECT_TRUE(QFileInfo(out.Path).isFile());
            EXPECT_EQ(out.Written, 1);
            // Progress is reported after each item, including the one without a picture, with the
            // item count as the total.
            EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
            if (c.Sent) {
                EXPECT_EQ(sentPath, out.Path);
            }
        }
    }
}

} // namespace
