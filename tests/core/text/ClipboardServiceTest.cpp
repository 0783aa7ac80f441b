/*
 * Tests the program's single clipboard service: it writes plain and secret texts, marks a secret
 * with the password-manager hint format, and clears a secret only while the clipboard still holds
 * it. The second test checks that ImportList hands out one shared list.
 */
#include "core/text/ClipboardService.h"
#include "core/text/ImportList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ClipboardService, TextsSecretsAndClearing)
{
    TClipboardService* clip = ClipboardSvc();
    ASSERT_NE(clip, nullptr);
    // A second call returns the same pointer, so every caller shares one service.
    EXPECT_EQ(ClipboardSvc(), clip);

    clip->SetText(QStringLiteral("user@example.com"));
    EXPECT_TRUE(clip->HasText());
    EXPECT_EQ(clip->Text(), QStringLiteral("user@example.com"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));

    clip->SetText(QStringLiteral("s3cret"), true);
    EXPECT_EQ(clip->Text(), QStringLiteral("s3cret"));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArray("secret"));

    // The user copied something else meanwhile: it stays.
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    // ClearIfHolds compares with the clipboard's current text, not with the text last set through
    // the service.
    EXPECT_FALSE(clip->ClearIfHolds(QStringLiteral("s3cret")));
    EXPECT_EQ(clip->Text(), QStringLiteral("other"));

    clip->SetText(QStringLiteral("s3cret"), true);
    EXPECT_TRUE(clip->ClearIfHolds(QStringLiteral("s3cret")));
    EXPECT_FALSE(clip->HasText());

    clip->SetText(QString());
    EXPECT_FALSE(clip->HasText());
}

TEST(ImportList, OneListForTheProgram)
{
    // ImportList returns a reference, so assignment, appending and clearing all act on one list
    // that persists between calls.
    ImportList() = {QStringLiteral("/a.s3db")};
    ImportList() << QStringLiteral("/b.s3db");
    EXPECT_EQ(ImportList().size(), 2);
    ImportList().clear();
    EXPECT_TRUE(ImportList().isEmpty());
}

} // namespace
} // namespace qm
