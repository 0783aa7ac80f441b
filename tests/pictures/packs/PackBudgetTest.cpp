/*
 * Tests the limits TFacePackReader puts on a pack before and while it reads pictures. One test
 * patches a libzip archive so that many central directory entries point at a single stored
 * picture, and expects Open to refuse the archive. The other fills a pack with PNG headers that
 * declare large sizes, and expects pictures to be refused once their declared pixels pass
 * FacePack::MaxPackPixels. Both write their archives with WriteRawZip under the settings' pack
 * password.
 */
#include "PackFixture.h"
#include "PictureBytes.h"
#include "pictures/packs/FacePackReader.h"

#include "pictures/packs/FacePackFormat.h"

#include <QProcess>
#include <QtEndian>

using namespace qm;
using namespace qm::test;

namespace {

// The archive with the central directory record of one entry copied under
// new names, every copy pointing at the same stored data.
QByteArray WithCopiesOf(QByteArray zip, const QByteArray& name, const QList<QByteArray>& copies)
{
    // The end-of-central-directory record is found by its signature, searching from the end; its
    // bytes 12 and 16 hold the central directory's size and offset.
    const qsizetype eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    const quint32 cdSize = qFromLittleEndian<quint32>(zip.constData() + eocd + 12);
    const quint32 cdOffset = qFromLittleEndian<quint32>(zip.constData() + eocd + 16);
    QByteArray central = zip.mid(cdOffset, cdSize);
    QByteArray record;
    // Each central directory header is 46 fixed bytes followed by the name, extra field and
    // comment, whose lengths sit at bytes 28, 30 and 32.
    for (qsizetype at = 0; at < central.size();) {
        const quint16 n = qFromLittleEndian<quint16>(central.constData() + at + 28);
        const quint16 x = qFromLittleEndian<quint16>(central.constData() + at + 30);
        const quint16 c = qFromLittleEndian<quint16>(central.constData() + at + 32);
        if (central.mid(at + 46, n) == name)
            record = central.mid(at, 46 + n + x + c);
        at += 46 + n + x + c;
    }
    for (const QByteArray& copy : copies) {
        // A copy keeps every fixed field, the local header offset included, so it names the same
        // stored data; only the name and its length change.
        QByteArray r = record.left(46) + copy + record.mid(46 + name.size());
        qToLittleEndian<quint16>(quint16(copy.size()), r.data() + 28);
        central += r;
    }
    QByteArray end = zip.mid(eocd, 22);
    // The disk's entry count and the total count both grow by the number of copies. The directory
    // keeps its offset and only grows in size.
    const quint16 entries = qFromLittleEndian<quint16>(end.constData() + 10) + quint16(copies.size());
    qToLittleEndian<quint16>(entries, end.data() + 8);
    qToLittleEndian<quint16>(entries, end.data() + 10);
    qToLittleEndian<quint32>(quint32(central.size()), end.data() + 12);
    return zip.left(cdOffset) + central + end;
}

class PackBudgetTest : public TTempHomeTest {
protected:
    QString Pack() const { return Home.Root() + "/pack.qmf"; }
};

} // namespace

TEST_F(PackBudgetTest, EntriesSharingOneStoredPictureAreRefusedBeforeAnyIsRead)
{
    // 10 KB of picture, named by 200 entries (and by 200 index lines).
    const QByteArray picture = SolidPng(2000, 2000);
    QList<QByteArray> copies;
    QByteArray index = "a.jpg \\ W\r\n";
    for (int i = 0; i < 200; ++i) {
        // The names run from c0000.jpg to c0199.jpg, and each also gets an index line, so the
        // index agrees with the directory.
        copies << QByteArray("c") + QByteArray::number(i).rightJustified(4, '0') + ".jpg";
        index += copies.back() + " \\ W\r\n";
    }
    index += "TAGS LIST:\r\n";
    ASSERT_TRUE(WriteRawZip(Pack(), {{"a.jpg", picture}, {"images_tags.txt", index}}, PackPassword()));
    WriteFile(Pack(), WithCopiesOf(test::ReadAll(Pack()), "a.jpg", copies));
    // The stock tool sees the 202 entries the archive claims.
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), {QStringLiteral("-1"), Pack()});
    ASSERT_TRUE(zipinfo.waitForFinished(60000));
    EXPECT_EQ(zipinfo.readAllStandardOutput().count('\n'), 202);

    TFacePackReader reader(Pack());
    // Open must refuse the pack before any picture is read, and then expose no picture lines.
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.Error(), TPackReadError::preNotOpened);
    EXPECT_TRUE(reader.PictureLines().isEmpty());

    // The same pack without the copies reads as always.
    ASSERT_TRUE(WriteRawZip(Pack(), {{"a.jpg", picture}, {"images_tags.txt", "a.jpg \\ W\r\nTAGS LIST:\r\n"}},
                            PackPassword()));
    TFacePackReader sound(Pack());
    ASSERT_TRUE(sound.Open());
    EXPECT_TRUE(sound.ReadPicture(sound.PictureLines().first()).Ok());
}

TEST_F(PackBudgetTest, ThePicturesOfOnePackDecodeToABoundedNumberOfPixels)
{
    // Each entry declares 30 million pixels: 34 fit the budget of 1024
    // million, the 35th and every later one is refused unread.
    const qint64 each = 6000 * 5000;
    // The quotient is rounded down by integer division.
    const int fit = int(FacePack::MaxPackPixels / each);
    QList<TRawEntry> entries;
    QByteArray index;
    for (int i = 0; i < fit + 3; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".jpg";
        // Each entry is only a PNG header with the declared size, so no picture ever decodes. The
        // budget is charged from the declared size, which is why the later entries fail with an
        // exceed refusal and the earlier ones fail for another reason.
        entries.append(TRawEntry{name, PngHeaderOnly(6000, 5000)});
        index += name + " \\ W\r\n";
    }
    entries.append(TRawEntry{"images_tags.txt", index + "TAGS LIST:\r\n"});
    ASSERT_TRUE(WriteRawZip(Pack(), entries, PackPassword()));

    TFacePackReader reader(Pack());
    ASSERT_TRUE(reader.Open());
    int budgetRefusals = 0;
    for (int i = 0; i < reader.PictureLines().size(); ++i) {
        const ImageDecode::TResult r = reader.ReadPicture(reader.PictureLines().at(i));
        EXPECT_FALSE(r.Ok());
        const bool overBudget = r.Refusal.contains(QLatin1String("exceed"));
        // The first fit pictures fail without the over-budget wording, and each picture after them
        // carries it.
        EXPECT_EQ(overBudget, i >= fit) << i << ": " << r.Refusal.toStdString();
        budgetRefusals += overBudget ? 1 : 0;
    }
    EXPECT_EQ(budgetRefusals, 3);
}
