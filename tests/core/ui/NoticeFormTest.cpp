// The notice window: a message of a command whose other steps are the
// program's windows (the restore), in the program's own look.
#include "Screenshot.h"
#include "UiTestFixture.h"
#include "core/ui/LongWords.h"
#include "core/ui/ModalResults.h"
#include "core/ui/NoticeForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;

namespace {

class NoticeFormTest : public test::TUiTest {};

QString WithoutBreaks(QString text) { return text.remove(QChar(0x200B)); }

} // namespace

// The restore's notices, short and long (a path wider than the window):
// each drawn in the window's page, every character of the text shown,
// nothing running over the label's edges.
TEST_F(NoticeFormTest, TheRestoresNoticesAreDrawnWholeInTheProgramsWindow)
{
    const struct {
        const char* Name;
        QString Text;
    } cases[] = {
        {"cannot_extract", QStringLiteral("Cannot extract database")},
        {"imported", QStringLiteral("Database imported. Restart Quillmere")},
        {"temp_folder", QStringLiteral("Cannot delete temp directory:/home/someone-with-a-long-name/Documents/Quillmere/"
                                       "Data/.unpack/restore-Xb3kP9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNoticeForm form(c.Text, QStringLiteral("restore.svg"));
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.Text(), c.Text);
        EXPECT_EQ(WithoutBreaks(form.TextLabel()->text()), c.Text);
        EXPECT_EQ(form.OkBtn()->text(), QStringLiteral("OK"));
        // no piece that cannot be broken is wider than the label (it would be cut)
        const QFontMetrics metrics(form.TextLabel()->font());
        for (const QString& piece : form.TextLabel()->text().split(QRegularExpression(QStringLiteral("[ \u200B]"))))
            EXPECT_LE(metrics.horizontalAdvance(piece), form.TextLabel()->width()) << piece.toStdString();
        EXPECT_LE(form.TextLabel()->geometry().right(), form.TextLabel()->parentWidget()->width());
        EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("NoticeForm_%1").arg(QLatin1String(c.Name))).isEmpty());
    }
}

// OK, Return, Escape and the window's closing all end it with 1.
TEST_F(NoticeFormTest, EveryWayOutEndsIt)
{
    const struct {
        const char* Name;
        std::function<void(TNoticeForm&)> Answer;
    } cases[] = {
        {"OK", [](TNoticeForm& f) { f.OkBtn()->click(); }},
        {"Return",
         [](TNoticeForm& f) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &key);
         }},
        {"Escape",
         [](TNoticeForm& f) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &key);
         }},
        {"closed", [](TNoticeForm& f) { f.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNoticeForm form(QStringLiteral("Cannot extract database"), QStringLiteral("restore.svg"));
        QTimer::singleShot(0, &form, [&] { c.Answer(form); });
        EXPECT_EQ(form.exec(), mrOk);
        EXPECT_FALSE(form.isVisible());
    }
}

// ShowNotice goes where plain messages go when they are collected.
TEST_F(NoticeFormTest, ShowNoticeHandsTheTextToTheMessageSink)
{
    ShowNotice(QStringLiteral("Database imported. Restart Quillmere"), QStringLiteral("restore.svg"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Database imported. Restart Quillmere")});
}

// A word wider than the label gets places to break at its separators;
// short words and the rest of the text stay as they are.
TEST_F(NoticeFormTest, LongWordsBreakAtTheirSeparators)
{
    const QFontMetrics metrics(Theme::DesignFont(15));
    const QString path = QStringLiteral("/home/someone/Documents/Quillmere/QMBackups/240101120000.s3db");
    const QString text = QStringLiteral("The newest backup is ") + path + QStringLiteral(" here.");
    const QString broken = BreakLongWords(text, metrics, TNoticeForm::TextWidth);
    EXPECT_EQ(WithoutBreaks(broken), text);
    EXPECT_TRUE(broken.startsWith(QStringLiteral("The newest backup is /\u200Bhome/\u200Bsomeone/\u200B")))
        << broken.toStdString();
    for (const QString& piece : broken.split(QRegularExpression(QStringLiteral("[ \u200B]"))))
        EXPECT_LE(metrics.horizontalAdvance(piece), TNoticeForm::TextWidth) << piece.toStdString();
    EXPECT_EQ(BreakLongWords(QStringLiteral("Cannot extract database"), metrics, TNoticeForm::TextWidth),
              QStringLiteral("Cannot extract database"));
}
