/*
 * Checks two file helpers against real files written under the temporary home that TTempHomeTest
 * supplies. The fixture writes byte strings to named files and reads back today's log file, so a
 * test can check both the returned values and what was logged. One test feeds TextFromFile
 * line-end and encoding cases. The other checks that RenameFile renames only within the file's own
 * folder, never overwrites, and logs a refusal but says nothing when the source is missing.
 */
#include "TempHome.h"
#include "core/LogFile.h"
#include "exchange/files/RenameFile.h"
#include "exchange/files/TextFromFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

class ExchangeFilesTest : public TTempHomeTest {
protected:
    // Creates or truncates the file under the home root and returns its full path; the QFile
    // closes when it goes out of scope, so the bytes are on disk before the caller uses the path.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Home.Root() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QByteArray Log()
    {
        // A missing log gives an empty array, so a contains check on it is simply false.
        QFile f(LogFilePath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(ExchangeFilesTest, TextFromFileJoinsTheLinesWithCrLfAndReadsTheEncodingFromTheMark)
{
    // Lines are rejoined with CR LF, and a final CR LF is added whenever there is content:
    // "a\rb\n\r\nc" splits into a, b, an empty line and c, giving four CR LF-ended lines. With no
    // byte-order mark the bytes are read as Windows-1252, so 0xE9 and 0x80 become é and €. A mark
    // picks UTF-8 or UTF-16 and is dropped from the text. The UTF-16 arrays pass explicit lengths
    // because they hold NUL bytes.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"two lines, no final line end", QByteArray("one\r\ntwo"), QStringLiteral("one\r\ntwo\r\n")},
        {"final line end", QByteArray("one\ntwo\n"), QStringLiteral("one\r\ntwo\r\n")},
        {"mixed ends and an empty line", QByteArray("a\rb\n\r\nc"), QStringLiteral("a\r\nb\r\n\r\nc\r\n")},
        {"empty", QByteArray(), QString()},
        {"Windows-1252 without a mark", QByteArray("Caf\xE9 \x80 5\r\n"), QStringLiteral("Café € 5\r\n")},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF" "Caf\xC3\xA9\n"), QStringLiteral("Café\r\n")},
        {"UTF-16 LE mark", QByteArray("\xFF\xFE" "h\0i\0\n\0", 8), QStringLiteral("hi\r\n")},
        {"UTF-16 BE mark", QByteArray("\xFE\xFF\0h\0i", 6), QStringLiteral("hi\r\n")},
    };
    // Each case gets its own file, t1.txt, t2.txt and so on.
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(TextFromFile(Write(QStringLiteral("t%1.txt").arg(++n), c.bytes)), c.text) << c.name;
    // A path with no file reads as empty text, just like an empty file.
    EXPECT_EQ(TextFromFile(Home.Root() + QStringLiteral("/missing.txt")), QString());
}

TEST_F(ExchangeFilesTest, RenameFileStaysInItsFolderAndNeverReplacesAFile)
{
    EXPECT_FALSE(RenameFile(Home.Root() + QStringLiteral("/missing.part"), QStringLiteral("done.qmb")));
    EXPECT_FALSE(Log().contains("Cannot rename file")); // missing: no word

    // The file keeps its folder and contents under the new name, and the old name is gone.
    const QString part = Write(QStringLiteral("download.part"), "data");
    EXPECT_TRUE(RenameFile(part, QStringLiteral("final.qmb")));
    EXPECT_FALSE(QFile::exists(part));
    QFile done(Home.Root() + QStringLiteral("/final.qmb"));
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    EXPECT_EQ(done.readAll(), QByteArray("data"));

    const QString second = Write(QStringLiteral("second.part"), "other");
    // Each name must be refused with the source left in place: an existing target, a path out of
    // the folder, an empty name and the parent folder.
    for (const QString& name : {QStringLiteral("final.qmb"), QStringLiteral("../escape.qmb"), QStringLiteral(""),
                                QStringLiteral("..")}) {
        EXPECT_FALSE(RenameFile(second, name)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(second));
    }
    // final.qmb still holds its first bytes, so the refusal to reuse its name did not overwrite
    // it.
    QFile kept(Home.Root() + QStringLiteral("/final.qmb"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("data"));
    EXPECT_FALSE(QFile::exists(QDir(Home.Root()).absoluteFilePath(QStringLiteral("../escape.qmb"))));
    // The refusal is logged with the source's full path.
    EXPECT_TRUE(Log().contains("Cannot rename file " + second.toUtf8()));
}
