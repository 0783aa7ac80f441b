// The notice window: a message of a command whose other steps are the
// program's windows (the restore), in the program's own look.
#include "MessageWindows.h"
#include "Screenshot.h"
#include "UiTestFixture.h"
#include "core/ui/LongWords.h"
#include "core/ui/ModalResults.h"
#include "core/ui/NoticeForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/UiPictures.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;

namespace {

class NoticeFormTest : public test::TUiTest {};

QString WithoutBreaks(QString text) { return text.remove(QChar(0x200B)); }

// The scroll area the notice's text lies in, if any.
QScrollArea* AreaOf(const QWidget* label)
{
    for (QWidget* w = label->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    return nullptr;
}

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

// Lines parted by carriage returns (the merges' counts) stand on lines of
// their own; a text taller than the room above OK (a list of rows left out
// of a merge) scrolls there, every line of it reachable, OK in its place.
TEST_F(NoticeFormTest, LinesOfTheirOwnAndALongTextThatScrolls)
{
    {
        TNoticeForm form(QStringLiteral("Updated group: 1;\rNew record: 2;\rUpdated record: 3;"), QStringLiteral("menu-sync.svg"));
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.TextLabel()->text(), QStringLiteral("Updated group: 1;\nNew record: 2;\nUpdated record: 3;"));
        const QFontMetrics fm(form.TextLabel()->font());
        EXPECT_EQ(fm.boundingRect(form.TextLabel()->contentsRect(), Qt::TextWordWrap, form.TextLabel()->text()).height() /
                      fm.lineSpacing(),
                  3);
        EXPECT_EQ(AreaOf(form.TextLabel()), nullptr);
        EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("NoticeForm_counts")).isEmpty());
    }
    QString text = QStringLiteral("backup.zip was merged without 12 of its rows, which this vault does not take:");
    for (int i = 1; i <= 10; ++i)
        text += QStringLiteral("\n- RECORDS row %1, column GROUPID: 50 lies outside 0..9 (the destination \"Group %1\")").arg(i);
    text += QStringLiteral("\n(and 2 more, named in the daily log)");
    TNoticeForm form(text, QStringLiteral("menu-sync.svg"));
    form.show();
    QCoreApplication::processEvents();
    QScrollArea* area = AreaOf(form.TextLabel());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->widget(), form.TextLabel());
    EXPECT_EQ(WithoutBreaks(form.TextLabel()->text()), text);
    // the whole text within the label, the label within reach of the bar
    const QFontMetrics fm(form.TextLabel()->font());
    EXPECT_LE(fm.boundingRect(QRect(0, 0, form.TextLabel()->width(), 1 << 20), Qt::TextWordWrap, form.TextLabel()->text())
                  .height(),
              form.TextLabel()->height());
    EXPECT_EQ(area->verticalScrollBar()->maximum(), form.TextLabel()->height() - area->viewport()->height());
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // OK below the text, inside the page
    const QWidget* page = form.OkBtn()->parentWidget();
    EXPECT_GE(form.OkBtn()->geometry().top(), area->geometry().bottom());
    EXPECT_TRUE(page->rect().contains(form.OkBtn()->geometry()));
    EXPECT_TRUE(page->rect().contains(area->geometry()));
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("NoticeForm_long")).isEmpty());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("NoticeForm_long_scrolled")).isEmpty());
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

// While a notice look lives, what would come in the message box (a plain
// message, an error, a warning) comes in the notice window; nested looks
// give the outer one back, and none leaves the box as it was. Where a sink
// collects the messages, it still does, and no window comes.
TEST_F(NoticeFormTest, TheNoticeLookShowsTheBoxesMessagesInTheNoticeWindow)
{
    using TShown = test::TMessageWindows::TShown;
    QList<QImage> emblems;
    {
        test::TMessageWindows windows([&](QDialog* w, const TShown&) {
            if (auto* notice = qobject_cast<TNoticeForm*>(w))
                emblems << notice->OkBtn()->parentWidget()->findChild<QLabel*>(QStringLiteral("EmblemImage"))->pixmap().toImage();
        });
        {
            const TNoticeLook look(QStringLiteral("menu-sync.svg"));
            ShowPlainMessage(QStringLiteral("plain"));
            ShowErrorMessage(QStringLiteral("error"));
            {
                const TNoticeLook inner(QStringLiteral("restore.svg"));
                ShowWarningMessage(QStringLiteral("warning"));
            }
            ShowErrorMessage(QStringLiteral("outer again"));
        }
        ShowErrorMessage(QStringLiteral("no look"));
        EXPECT_EQ(windows.Shown,
                  (QList<TShown>{{QStringLiteral("notice"), QStringLiteral("plain")},
                                 {QStringLiteral("notice"), QStringLiteral("error")},
                                 {QStringLiteral("notice"), QStringLiteral("warning")},
                                 {QStringLiteral("notice"), QStringLiteral("outer again")},
                                 {QStringLiteral("box"), QStringLiteral("no look")}}));
    }
    const QImage sync = UiPicture(QStringLiteral("menu-sync.svg"), QSize(64, 64), 4.0).toImage();
    const QImage restore = UiPicture(QStringLiteral("restore.svg"), QSize(64, 64), 4.0).toImage();
    ASSERT_NE(sync, restore);
    EXPECT_EQ(emblems, (QList<QImage>{sync, sync, restore, sync}));

    // collected where a sink is set
    QStringList errors;
    SetErrorMessageSink([&](const QString& t) { errors << t; });
    SetPlainMessageSink([this](const QString& t) { Messages << t; });
    {
        const TNoticeLook look(QStringLiteral("menu-sync.svg"));
        ShowErrorMessage(QStringLiteral("Cannot extract database"));
        ShowPlainMessage(QStringLiteral("Updated group: 0;\rNew record: 1;\rUpdated record: 0;"));
    }
    SetErrorMessageSink({});
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot extract database")});
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 0;\rNew record: 1;\rUpdated record: 0;")});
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
    // folders named with no-break spaces: no line breaks there, the path is
    // one word and gets its places to break all the same
    const QString spaced =
        QStringLiteral("/home/someone/My\u00A0Documents/Quillmere\u00A0Backups/QMBackups/240101120000.s3db");
    const QString spacedBroken = BreakLongWords(QStringLiteral("Saved to ") + spaced, metrics, TNoticeForm::TextWidth);
    EXPECT_EQ(WithoutBreaks(spacedBroken), QStringLiteral("Saved to ") + spaced);
    EXPECT_TRUE(spacedBroken.contains(QStringLiteral("Backups/\u200BQMBackups/\u200B"))) << spacedBroken.toStdString();
    for (const QString& piece : spacedBroken.split(QRegularExpression(QStringLiteral("[ \u200B]"))))
        EXPECT_LE(metrics.horizontalAdvance(piece), TNoticeForm::TextWidth) << piece.toStdString();
}
