// A file named on the command line: which argument it is, and whether the
// program can take it.
#include "CraftedZip.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/zip/Zip.h"
#include "exchange/files/HandedFile.h"
#include "pictures/packs/FacePackWriter.h"
#include "records/destfile/DestinationFile.h"
#include "records/destfile/DestinationTransfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace qm;

// FromArguments returns the first argument that is not an option, made absolute against the start
// folder. An empty list, or a list holding only options, gives an empty string.
TEST(HandedFileArgumentsTest, TheFirstArgumentThatIsNoOptionMadeAbsolute)
{
    // Relative paths are joined to the start folder and cleaned, so ../Desktop/Mail.qid from the
    // Downloads folder becomes the Desktop folder beside it.
    const QString start = QStringLiteral("/home/ann/Downloads");
    // -platform and -display take the next argument as their value, while -reverse and
    // -style=fusion stand alone. After --, the next argument is a file even if it starts with a
    // dash. -platform offscreen leaves nothing, so the result is empty.
    const struct {
        QStringList Args;
        const char* Expected;
    } cases[] = {
        {{}, ""},
        {{QStringLiteral("faces.qmf")}, "/home/ann/Downloads/faces.qmf"},
        {{QStringLiteral("../Desktop/Mail.qid")}, "/home/ann/Desktop/Mail.qid"},
        {{QStringLiteral("/tmp/x.qid"), QStringLiteral("/tmp/y.qid")}, "/tmp/x.qid"},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("faces.qmf")}, "/home/ann/Downloads/faces.qmf"},
        {{QStringLiteral("-display"), QStringLiteral(":1"), QStringLiteral("-reverse"), QStringLiteral("a.qid")},
         "/home/ann/Downloads/a.qid"},
        {{QStringLiteral("-style=fusion"), QStringLiteral("a.qid")}, "/home/ann/Downloads/a.qid"},
        {{QStringLiteral("--"), QStringLiteral("-odd name.qid")}, "/home/ann/Downloads/-odd name.qid"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, ""},
    };
    // The joined arguments label a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(HandedFile::FromArguments(c.Args, start), QString::fromUtf8(c.Expected)) << c.Args.join(' ').toStdString();
}

namespace {

class HandedFileTest : public test::TTempHomeTest {
protected:
    QString P(const QString& name) const { return Home.Root() + QLatin1Char('/') + name; }
    // Writes a real face pack with one 60 by 60 image at a fixed date and time, so Check has a
    // file that opens as a pack.
    QString Pack(const QString& name)
    {
        TFacePackWriter writer(TPackKind::pkFaces, QDateTime(QDate(2023, 3, 16), QTime(12, 0)), P(name));
        EXPECT_TRUE(writer.Open());
        QImage face(60, 60, QImage::Format_RGB32);
        face.fill(Qt::darkCyan);
        EXPECT_TRUE(writer.Add(1, QStringLiteral("WMEY"), face));
        EXPECT_TRUE(writer.Close());
        return P(name);
    }
    // Builds the file through the program's own export, then copies it to the wanted name, because
    // the export writes to a path of its own given by FilePath.
    QString DestinationFile(const QString& name)
    {
        TDestinationExportFile file;
        EXPECT_TRUE(file.Write(QStringLiteral("Mail"), QStringLiteral("COMMAND=SERVICEINFO\r\n\r\n")));
        EXPECT_TRUE(QFile::copy(file.FilePath(), P(name)));
        return P(name);
    }
    // A pack of one more entry than a pack may hold.
    QString ManyEntries(const QString& name)
    {
        // Uses the face pack password, as a real pack does, so the check gets past opening and
        // reaches the entry count.
        TZip zip = TZip::CreateZipper();
        EXPECT_TRUE(zip.Open(P(name), AppSettings::FacePackPassword()));
        QByteArray index;
        // 10000 images plus the index entry make 10001 entries, one over the limit.
        for (int i = 0; i < 10000; ++i) {
            const QString entry = QStringLiteral("%1.jpg").arg(i);
            zip.AddStream(entry, QByteArray("x"));
            // Each image is also listed in images_tags.txt, so the pack is wrong only in its size.
            index += entry.toLatin1() + " \\ W\r\n";
        }
        zip.AddStream(QStringLiteral("images_tags.txt"), index + "TAGS LIST:\r\n");
        EXPECT_TRUE(zip.Close());
        return P(name);
    }
    // The default bytes match no format, and an empty array gives a zero-length file.
    QString Junk(const QString& name, const QByteArray& bytes = "not what its name says")
    {
        QFile f(P(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return P(name);
    }
};

} // namespace

TEST_F(HandedFileTest, OnlyAPackOrADestinationFileThatReadsAsOneIsTaken)
{
    const QString pack = Pack(QStringLiteral("faces.qmf"));
    const QString qid = DestinationFile(QStringLiteral("Mail.qid"));
    // The same pack bytes under an upper-case .QMF extension are refused as an unknown kind, so
    // the extension check is case-sensitive.
    QFile::copy(pack, P(QStringLiteral("FACES.QMF")));
    // A directory with a file's extension, for the "cannot be read" case.
    QDir().mkpath(P(QStringLiteral("folder.qid")));
    // Each case gives a path, the kind Check should report and a fragment the problem text must
    // contain; accepted files have an empty fragment.
    const struct {
        QString Path;
        THandedKind Kind;
        const char* Why;
    } cases[] = {
        {pack, THandedKind::hkFacePack, ""},
        {qid, THandedKind::hkDestination, ""},
        {P(QStringLiteral("FACES.QMF")), THandedKind::hkNone, "face packs (.qmf) and destination files (.qid) only"},
        {Junk(QStringLiteral("notes.txt")), THandedKind::hkNone, "face packs (.qmf) and destination files (.qid) only"},
        {P(QStringLiteral("gone.qid")), THandedKind::hkNone, "no such file"},
        {P(QStringLiteral("folder.qid")), THandedKind::hkNone, "not a file that can be read"},
        {Junk(QStringLiteral("fake.qmf")), THandedKind::hkNone, "not a Quillmere face pack"},
        {Junk(QStringLiteral("fake.qid")), THandedKind::hkNone, "not a Quillmere destination file"},
        {Junk(QStringLiteral("empty.qid"), QByteArray()), THandedKind::hkNone, "not a Quillmere destination file"},
        // one of the program's files beyond a limit of it says which
        {[&] {
             // Written through the normal writer and one character over the limit, 4194305 against
             // 4194304, so only the length is wrong.
             EXPECT_TRUE(WriteDestinationFile(P(QStringLiteral("long.qid")), QStringLiteral("Long"),
                                              QString(4 * 1024 * 1024 + 1, QLatin1Char('x')), true));
             return P(QStringLiteral("long.qid"));
         }(),
         THandedKind::hkNone, "the script is 4194305 characters long, more than the 4194304 a script may hold."},
        {Junk(QStringLiteral("big.qid"), test::LayOutZip({{1000, qint64(2) << 30, "big.qid"}})), THandedKind::hkNone,
         "the destination inside the file is 2147483648 bytes long, more than the 16 MiB a destination file may hold."},
        {ManyEntries(QStringLiteral("many.qmf")), THandedKind::hkNone,
         "the pack holds more than the 10000 entries a pack may hold."},
        // a pack handed as a destination file, and the other way round
        {[&] { QFile::copy(pack, P(QStringLiteral("pack.qid"))); return P(QStringLiteral("pack.qid")); }(),
         THandedKind::hkNone, "not a Quillmere destination file"},
        {[&] { QFile::copy(qid, P(QStringLiteral("mail.qmf"))); return P(QStringLiteral("mail.qmf")); }(),
         THandedKind::hkNone, "not a Quillmere face pack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        // Check keeps the path as given, even when it refuses it.
        const THandedFile checked = HandedFile::Check(c.Path);
        EXPECT_EQ(checked.Kind, c.Kind);
        EXPECT_EQ(checked.Path, c.Path);
        // A refusal's text starts with a fixed prefix and the path, then gives the reason.
        if (c.Kind == THandedKind::hkNone) {
            EXPECT_TRUE(checked.Problem.startsWith(QStringLiteral("Quillmere cannot open ") + c.Path))
                << checked.Problem.toStdString();
            EXPECT_TRUE(checked.Problem.contains(QString::fromUtf8(c.Why))) << checked.Problem.toStdString();
        } else {
            // An accepted file has no problem text.
            EXPECT_TRUE(checked.Problem.isEmpty());
        }
    }
}
