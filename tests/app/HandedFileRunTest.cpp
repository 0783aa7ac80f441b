// The real program and the files handed to it on its command line: a start
// with a single-destination file opens it as a new destination once the
// challenge is passed (under a plain X server, driven with xdotool), and a
// second start hands its file to the running instance and ends.
#include "ProgramRunFixture.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "pictures/packs/FacePackWriter.h"
#include "records/destfile/DestinationTransfer.h"

#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace qm;

namespace {

class HandedFileRunTest : public test::ProgramRunFixture {
protected:
    // The program with a file on its command line.
    std::unique_ptr<QProcess> StartWith(const QProcessEnvironment& env, const QStringList& args) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProgram(test::BinaryDir() + QStringLiteral("/bin/quillmere"));
        p->setArguments(args);
        p->start();
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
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
    QString DestinationFile() const
    {
        TScriptParser parser;
        const auto add = [&parser](const char* word, const QString& value) {
            auto op = parser.GetOperationTemplateByName(QLatin1String(word));
            op->SetValue(value);
            parser.OperationList().push_back(std::move(op));
        };
        add("WEBURL", QStringLiteral("https://bank.example/"));
        add("USERNAME", QStringLiteral("jane.doe"));
        add("PASSWORD", QStringLiteral("Vault-7"));
        TDestinationExportFile file;
        EXPECT_TRUE(file.Write(QStringLiteral("Handed Bank"), parser.GetOperationsText()));
        const QString path = Root + QStringLiteral("/Downloads/Handed Bank.qid");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(file.FilePath(), path));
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
    auto second = StartWith(Environment(), {pack});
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
    auto fourth = StartWith(Environment(), {pack});
    ASSERT_TRUE(fourth->waitForFinished(30000));
    EXPECT_EQ(fourth->exitCode(), 1);
    EXPECT_TRUE(fourth->readAllStandardError().contains("Quillmere is running already, but"));
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}

namespace {

// An X server of the test's own (no window manager), on a display number it
// picks itself, and xdotool to drive the program's windows there.
class TXServer {
public:
    ~TXServer()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    QString Start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return QStringLiteral("Xvfb and xdotool are needed");
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!FProcess.waitForStarted(10000))
            return QStringLiteral("Xvfb cannot start");
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(30000))
                return QStringLiteral("Xvfb gave no display number");
        FName = QStringLiteral(":") + QString::fromLatin1(FProcess.readLine().trimmed());
        return {};
    }
    QString Name() const { return FName; }
    QByteArray Tool(const QStringList& args) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FName);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), args);
        tool.waitForFinished(30000);
        return tool.readAllStandardOutput();
    }
    // The program's window in front: the one visible window that is not
    // the full-screen backdrop; empty while there is not exactly one (a
    // window coming while another goes).
    QRect PhoneWindow(WId* id) const
    {
        QList<std::pair<WId, QRect>> found;
        for (const QByteArray& line : Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral(".")})
                                          .split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QString geometry = QString::fromLatin1(
                Tool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(line)}));
            const auto value = [&geometry](const char* key) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key))).match(geometry);
                return m.hasMatch() ? m.captured(1).toInt() : 0;
            };
            const QRect r(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
            if (r.width() > 100 && r.width() < 1280)
                found.append({line.trimmed().toULongLong(), r});
        }
        if (found.size() != 1)
            return {};
        *id = found[0].first;
        return found[0].second;
    }
    // A click at a place of a window given as fractions of its size.
    void Click(const QRect& window, double fx, double fy) const
    {
        const int x = window.x() + int(window.width() * fx);
        const int y = window.y() + int(window.height() * fy);
        Tool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
              QStringLiteral("1")});
    }

private:
    QProcess FProcess;
    QString FName;
};

} // namespace

// Started with a single-destination file: the lock screen's slide, the
// challenge (the layout "None" in this vault, so that no faces need to be
// known), then the destination editor with the file's values; Save and the
// question's Yes store it as a new destination.
TEST_F(HandedFileRunTest, StartedWithADestinationFileTheEditorOpensAfterTheChallenge)
{
    TXServer x;
    if (const QString why = x.Start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    MakeVault();
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = 0"));
    }
    const QString file = DestinationFile();
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("DISPLAY"), x.Name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    auto p = StartWith(env, {file});
    ASSERT_TRUE(WaitForLog(*p, "TFileHandOver.Take: " + file.toUtf8(), 1)) << p->readAllStandardError().constData();

    // What a user does, step by step, as each window comes: the slide of
    // the lock screen, Save in the editor, the question's confirm button.
    // A step is taken again when its window is still there a while later
    // (a click that came before the window took input).
    const auto stored = [this] {
        try {
            TSqliteConnection db;
            db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
            auto st = db.Prepare(QStringLiteral(
                "SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE NAME = 'Handed Bank'"));
            if (st.Next())
                return DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2)));
        } catch (const std::exception&) {
        }
        return QString();
    };
    QString script;
    WId editorId = 0;
    int steps = 0;
    QElapsedTimer t;
    t.start();
    while ((script = stored()).isEmpty() && t.elapsed() < 90000 && p->state() == QProcess::Running) {
        // the window in front, the same at two looks (not one on its way)
        WId id = 0, again = 0;
        const QRect window = x.PhoneWindow(&id);
        p->waitForFinished(300);
        if (window.isEmpty() || x.PhoneWindow(&again) != window || again != id)
            continue;
        if (LogEntries("TRecordEditorForm.FormShow") == 0) {
            x.Click(window, 0.911, 0.952); // the slide button of the lock screen
        } else {
            if (editorId == 0)
                editorId = id;
            if (id == editorId)
                x.Click(window, 0.893, 0.942); // Save
            else
                x.Click(window, 0.844, 0.909); // "Save Changes?": Yes is chosen, confirm
        }
        ++steps;
        // the window changes, or the destination is stored (bounded)
        QElapsedTimer wait;
        wait.start();
        WId now = id;
        while (now == id && wait.elapsed() < 5000 && stored().isEmpty() && p->state() == QProcess::Running) {
            p->waitForFinished(100);
            x.PhoneWindow(&now);
        }
    }
    EXPECT_EQ(LogEntries("TRecordsForm.CheckAttachFile: " + file.toUtf8()), 1);
    EXPECT_NE(editorId, WId(0)) << "no editor";
    EXPECT_GE(steps, 3);
    ASSERT_FALSE(script.isEmpty()) << "nothing stored";
    TScriptParser parser;
    parser.ParseOperationsText(script);
    for (const auto& [word, value] : {std::pair{"WEBURL", "https://bank.example/"}, std::pair{"USERNAME", "jane.doe"},
                                     std::pair{"PASSWORD", "Vault-7"}}) {
        TOperation* op = parser.GetFirstOperationByName(QLatin1String(word), true);
        ASSERT_NE(op, nullptr) << word;
        EXPECT_EQ(op->GetValue(), QLatin1String(value)) << word;
    }
    Stop(*p);
}
