// The real program and the files handed to it on its command line: a second
// start hands its file to the running instance and ends. (A first start with
// a file, driven on a plain X server, is HandedFileOnXTest.)
#include "ProgramRunFixture.h"
#include "core/db/SqliteConnection.h"
#include "pictures/packs/FacePackWriter.h"

#include <QDateTime>
#include <QImage>

using namespace qm;

namespace {

class HandedFileRunTest : public test::ProgramRunFixture {
protected:
    // A vault the program made, then closed.
    void MakeVault()
    {
        WriteLibrary();
        auto first = Start();
        ASSERT_TRUE(WaitForVault(*first)) << first->readAllStandardError().constData();
        Stop(*first);
    }
    QString Pack() const
    {
        const QString path = Root + QStringLiteral("/Downloads/faces.qmf");
        QDir().mkpath(QFileInfo(path).absolutePath());
        TFacePackWriter writer(TPackKind::pkFaces, QDateTime(QDate(2023, 3, 16), QTime(12, 0)), path);
        EXPECT_TRUE(writer.Open());
        QImage face(60, 60, QImage::Format_RGB32);
        face.fill(Qt::darkCyan);
        EXPECT_TRUE(writer.Add(1, QStringLiteral("WMEY"), face));
        EXPECT_TRUE(writer.Close());
        return path;
    }
    // Waits (bounded) until the stream of a running program holds the text.
    static bool WaitForOutput(QProcess& p, const QByteArray& text, QByteArray& seen)
    {
        QElapsedTimer t;
        t.start();
        while (!seen.contains(text) && t.elapsed() < 30000 && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            seen += p.readAllStandardError();
        }
        return seen.contains(text);
    }
};

} // namespace

TEST_F(HandedFileRunTest, ASecondStartHandsItsFileToTheRunningInstanceAndEnds)
{
    MakeVault();
    const QString pack = Pack();
    auto first = Start();
    ASSERT_TRUE(WaitForLog(*first, "TMainDM.DataModuleCreate", 2));
    QByteArray firstErrors;

    // a face pack: taken, and the second start ends at once
    auto second = Start(Environment(), {pack});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_TRUE(WaitForLog(*first, "TFileHandOver.Take: " + pack.toUtf8(), 1));
    EXPECT_EQ(LogEntries("refused"), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // a relative path is made absolute against the second start's folder;
    // a file that is no pack is said so by the running instance, changing nothing
    const QString junk = Root + QStringLiteral("/Downloads/junk.qmf");
    QFile(junk).open(QIODevice::WriteOnly);
    auto third = std::make_unique<QProcess>();
    third->setProcessEnvironment(Environment());
    third->setWorkingDirectory(Root + QStringLiteral("/Downloads"));
    third->start(test::BinaryDir() + QStringLiteral("/bin/quillmere"), {QStringLiteral("junk.qmf")});
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(WaitForOutput(*first, "Quillmere cannot open " + junk.toUtf8() + ": it is not a Quillmere face pack.",
                              firstErrors))
        << firstErrors.constData();

    // nobody answers where the instance should listen: said so by the second start
    ASSERT_TRUE(QFile::remove(Root + QStringLiteral("/QuillmereNew.socket")));
    auto fourth = Start(Environment(), {pack});
    ASSERT_TRUE(fourth->waitForFinished(30000));
    EXPECT_EQ(fourth->exitCode(), 1);
    EXPECT_TRUE(fourth->readAllStandardError().contains("Quillmere is running already, but"));
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}
