#include "Screenshot.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QVariantAnimation>

using namespace qm;

namespace {
class DialogFormTest : public qm::test::TTempHomeTest {};
}

TEST_F(DialogFormTest, RendersQuestion)
{
    TDialogForm form;
    form.TextLabel()->setText(QStringLiteral("Are you sure you want to exit?"));
    form.show();
    form.TextAnimation()->setCurrentTime(500);
    EXPECT_FALSE(qm::test::SaveScreenshot(&form, QStringLiteral("DialogForm")).isEmpty());
}

namespace {

// Whether the picture has anything but its background colour in the
// columns at its left and right edges.
bool InkAtTheEdges(const QImage& picture, int columns)
{
    const QRgb background = picture.pixel(picture.width() / 2, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int k = 0; k < columns; ++k)
            if (picture.pixel(k, y) != background || picture.pixel(picture.width() - 1 - k, y) != background)
                return true;
    return false;
}

} // namespace

TEST_F(DialogFormTest, AWordTooWideForTheWindowIsShortenedInTheMiddleWithTheWholeTextInATooltip)
{
    const QString longName = QStringLiteral("holiday-2024-at-the-lake-with-the-whole-family-and-the-dog-DSC01234.png");
    // (no line breaks at a no-break space: such a name is one word)
    const QString spacedName = QString(longName).replace(QLatin1Char('-'), QChar(0x00A0));
    struct TCase {
        const char* Name;
        QString Question;
        QString Shortened; // the word shortened, if any
    };
    const TCase cases[] = {
        {"short question", QStringLiteral("Are you sure you want to exit?"), {}},
        {"import of a long file name", longName + QStringLiteral(" will be imported to Familiar?"), longName},
        {"delete of a long name", QStringLiteral("Delete \"%1\"?").arg(longName), longName},
        {"a long name joined by no-break spaces", spacedName + QStringLiteral(" will be imported to Familiar?"),
         spacedName},
    };
    const QFontMetrics metrics(Theme::DesignFont(19, true));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDialogForm form;
        form.TextLabel()->setText(c.Question);
        form.ShortenLongWords = true; // as the import question asks
        form.show();
        form.TextAnimation()->setCurrentTime(500);
        QCoreApplication::processEvents();
        const QString shown = form.TextLabel()->text();
        EXPECT_EQ(form.QuestionText(), c.Question);
        if (c.Shortened.isEmpty()) {
            EXPECT_EQ(shown, c.Question);
            EXPECT_TRUE(form.TextLabel()->toolTip().isEmpty());
            continue;
        }
        // the name's beginning and end stay, its middle gives way
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.Shortened.left(8))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.Shortened.right(6))) << shown.toStdString();
        EXPECT_EQ(form.TextLabel()->toolTip(), c.Question);
        for (const QString& word : shown.split(QLatin1Char(' ')))
            EXPECT_LE(metrics.horizontalAdvance(word), TDialogForm::TextWidth) << word.toStdString();
        // drawn, the question keeps clear of the label's edges: nothing is cut at either end
        const QImage label = form.TextLabel()->grab().toImage();
        EXPECT_FALSE(InkAtTheEdges(label, 2));
        const QString file = qm::test::SaveScreenshot(&form, QStringLiteral("DialogForm_long_name_%1").arg(&c - cases));
        EXPECT_FALSE(file.isEmpty());
        // a second showing does not shorten the shortened text again
        form.hide();
        form.show();
        EXPECT_EQ(form.TextLabel()->text(), shown);
        EXPECT_EQ(form.TextLabel()->toolTip(), c.Question);
    }
}
