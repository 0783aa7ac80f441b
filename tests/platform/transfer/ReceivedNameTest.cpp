#include "platform/transfer/ReceivedName.h"

#include <QChar>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;

// A received name shows as it is: what would hide, reverse or break it is
// gone, so the kind a file manager shows is the kind at the name's end.
TEST(ReceivedNameTest, NoBidirectionalInvisibleOrLineSeparatingCharacters)
{
    const struct {
        QString offered;
        QString bare;
    } cases[] = {
        {QStringLiteral("invoice\u202Efmq.sh"), QStringLiteral("invoicefmq.sh")},   // right-to-left override
        {QStringLiteral("\u202Agift\u202C.qmf"), QStringLiteral("gift.qmf")},        // embedding and its end
        {QStringLiteral("\u2067photo\u2069.qmb"), QStringLiteral("photo.qmb")},      // isolate
        {QStringLiteral("\u200E\u200Fmarks.qid"), QStringLiteral("marks.qid")},      // marks of direction
        {QStringLiteral("\u061Carabic.qid"), QStringLiteral("arabic.qid")},          // Arabic letter mark
        {QStringLiteral("zero\u200Bwidth\u200C\u200D.qmf"), QStringLiteral("zerowidth.qmf")},
        {QStringLiteral("word\u2060joiner.qmf"), QStringLiteral("wordjoiner.qmf")},
        {QStringLiteral("\uFEFFbom.s3db"), QStringLiteral("bom.s3db")},
        {QStringLiteral("soft\u00ADhyphen.qmf"), QStringLiteral("softhyphen.qmf")},
        {QStringLiteral("line\u2028break.qid"), QStringLiteral("linebreak.qid")},
        {QStringLiteral("para\u2029graph.qmb"), QStringLiteral("paragraph.qmb")},
        {QStringLiteral("next\u0085line.qmb"), QStringLiteral("nextline.qmb")},      // C1 control
        {QStringLiteral("pack.qmf\u200B"), QStringLiteral("pack.qmf")},              // the kind at the very end
        {QStringLiteral("\u200B.profile"), QStringLiteral("profile")},               // no hidden file behind one
        {QStringLiteral("filler\u3164\u115F.qmf"), QStringLiteral("filler.qmf")},    // Hangul fillers
        {QStringLiteral("select\uFE0F\u034F.qmf"), QStringLiteral("select.qmf")},    // variation selector, joiner
        {QStringLiteral("tag") + QString::fromUcs4(U"\U000E0041\U000E007F") + QStringLiteral(".qmf"),
         QStringLiteral("tag.qmf")},
        {QStringLiteral("half") + QChar(0xD800) + QStringLiteral(".qmf"), QStringLiteral("half.qmf")},
        // what shows as itself stays
        {QStringLiteral("Résumé 2024.s3db"), QStringLiteral("Résumé 2024.s3db")},
        {QStringLiteral("名前 リスト.qmf"), QStringLiteral("名前 リスト.qmf")},
        {QStringLiteral("עברית.qmb"), QStringLiteral("עברית.qmb")},                  // right-to-left letters
        {QString::fromUcs4(U"\U0001F600 faces.qmf"), QString::fromUcs4(U"\U0001F600 faces.qmf")},
        {QStringLiteral("no\u00A0break.qid"), QStringLiteral("no\u00A0break.qid")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BareFileName(c.offered), c.bare) << c.offered.toStdString();
}

// Every control, format character and line or paragraph separator of
// Unicode goes, wherever it stands.
TEST(ReceivedNameTest, EveryFormatControlAndSeparatorCharacterGoes)
{
    int hidden = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QChar::Category category = QChar::category(c);
        const bool mustGo = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        if (!mustGo)
            continue;
        ++hidden;
        ASSERT_TRUE(IsHiddenInName(c)) << std::hex << quint32(c);
        const QString offered = QStringLiteral("a") + QString::fromUcs4(&c, 1) + QStringLiteral("b.qmf");
        ASSERT_EQ(BareFileName(offered), QStringLiteral("ab.qmf")) << std::hex << quint32(c);
    }
    EXPECT_GT(hidden, 200);
    EXPECT_FALSE(IsHiddenInName(U'a'));
    EXPECT_FALSE(IsHiddenInName(U' '));
    EXPECT_FALSE(IsHiddenInName(0x00A0));
}

TEST(ReceivedNameTest, TheKindIsTheExtensionInLowerCase)
{
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"pack.QMF", "qmf"}, {"a.tar.s3db", "s3db"}, {"none", ""}, {"dot.", ""}, {"x.Desktop", "desktop"}};
    for (const auto& c : cases)
        EXPECT_EQ(KindOfName(QString::fromLatin1(c.name)), QString::fromLatin1(c.kind)) << c.name;
}

// A name that is taken gets a number before its kind, and keeps the kind;
// the name is put together as it is, also where it holds a '%'.
TEST(ReceivedNameTest, AFreeNameKeepsTheKind)
{
    QTemporaryDir folder;
    const struct {
        const char* taken;
        const char* free;
    } cases[] = {
        {"pack.qmf", "pack (1).qmf"}, {"a.tar.qmb", "a.tar (1).qmb"}, {"noextension", "noextension (1)"},
        {"dot.", "dot (1)."},         {"100%2 %1.qid", "100%2 %1 (1).qid"},
    };
    for (const auto& c : cases) {
        const QString taken = QString::fromUtf8(c.taken);
        QFile f(folder.path() + QLatin1Char('/') + taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString free = FreeFileName(folder.path(), taken, QStringLiteral(".sendanywhere"));
        EXPECT_EQ(free, QString::fromUtf8(c.free)) << c.taken;
        EXPECT_EQ(KindOfName(free), KindOfName(taken)) << c.taken;
    }
    // the partial file of a receive under way takes the name too
    QFile(folder.path() + QStringLiteral("/busy.qmf.sendanywhere")).open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeFileName(folder.path(), QStringLiteral("busy.qmf"), QStringLiteral(".sendanywhere")),
              QStringLiteral("busy (1).qmf"));
}
