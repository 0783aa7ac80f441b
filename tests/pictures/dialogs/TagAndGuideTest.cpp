// The tag dialog and the picture guide.
#include "Screenshot.h"
#include "TempHome.h"
#include "core/ui/ModalResults.h"
#include "core/ui/TopBar.h"
#include "pictures/guide/GuideForm.h"
#include "pictures/guide/GuideZoom.h"
#include "pictures/tags/TagEditorForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <limits>

using namespace qm;

namespace {
// Each test gets its own temporary home, so settings written by the dialogs do not leak between
// tests.
class TagAndGuideTest : public test::TTempHomeTest {};
} // namespace

TEST_F(TagAndGuideTest, ChoicesMakeTheTagCode)
{
    const struct {
        int ethnicity, gender, age, selfie;
        const char* tag;
    } cases[] = {{1, 2, 1, 2, "WFCY"}, {0, 0, 2, 0, "--T-"}, {5, 1, 5, 1, "NMSN"}, {4, 0, 4, 0, "A-A-"}};
    for (const auto& c : cases) {
        TTagEditorForm dialog;
        dialog.show();
        dialog.List(0)->setCurrentIndex(c.ethnicity);
        dialog.List(1)->setCurrentIndex(c.gender);
        dialog.List(2)->setCurrentIndex(c.age);
        dialog.List(3)->setCurrentIndex(c.selfie);
        EXPECT_EQ(dialog.Tag(), QLatin1String(c.tag));
    }
}

TEST_F(TagAndGuideTest, ATagShowsItsChoicesInTheCaptions)
{
    TTagEditorForm dialog;
    // SetTag is called before show. Only the rows it sets get the chosen name in parentheses, and
    // a '-' leaves the caption plain and the list at index 0.
    dialog.SetTag(QStringLiteral("WM--"));
    dialog.SetAName(QStringLiteral("Gus"));
    dialog.show();
    EXPECT_EQ(dialog.RowLabel(0)->text(), QStringLiteral("Ethnicity (White)"));
    EXPECT_EQ(dialog.RowLabel(1)->text(), QStringLiteral("Gender (Male)"));
    EXPECT_EQ(dialog.RowLabel(2)->text(), QStringLiteral("Age"));
    EXPECT_EQ(dialog.RowLabel(3)->text(), QStringLiteral("Selfie"));
    EXPECT_EQ(dialog.List(2)->currentIndex(), 0);
    EXPECT_EQ(dialog.SearchEdit()->text(), QStringLiteral("Gus"));
    EXPECT_FALSE(test::SaveScreenshot(&dialog, QStringLiteral("TagEditorForm")).isEmpty());
    // Yes keeps both the tag and the name.
    dialog.YesBtnClick();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.Tag(), QStringLiteral("WM--"));
    EXPECT_EQ(dialog.AName(), QStringLiteral("Gus"));
}

TEST_F(TagAndGuideTest, OpenFiltersOpenEmptyAndCancelEmptiesBoth)
{
    for (const char* open : {"---", "----"}) {
        TTagEditorForm dialog;
        dialog.SetTag(QLatin1String(open));
        // A tag made only of dashes, of three or four characters, reads back as empty.
        EXPECT_TRUE(dialog.Tag().isEmpty()) << open;
    }
    TTagEditorForm dialog;
    dialog.SetTag(QStringLiteral("BF-Y"));
    dialog.SetAName(QStringLiteral("Hal"));
    dialog.show();
    dialog.List(2)->setCurrentIndex(3);
    // No empties both the tag and the name even after a choice was changed, and the result is
    // mrNo.
    dialog.NoBtnClick();
    EXPECT_EQ(dialog.result(), mrNo);
    EXPECT_TRUE(dialog.Tag().isEmpty());
    EXPECT_TRUE(dialog.AName().isEmpty());
}

TEST_F(TagAndGuideTest, GuideZoomStaysBetweenOneAndTwoAndAHalf)
{
    TGuideZoom zoom;
    const struct {
        float value, zoom;
    } cases[] = {{0.5f, 1}, {1.7f, 1.7f}, {3, 2.5f}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zoom.SetZoom(c.value), c.zoom);
    zoom.SetZoom(1);
    zoom.PinchBegin(100);
    // Each pinch step multiplies the zoom by the new distance over the previous one, then clamps:
    // 200/100 × 1 = 2, and 400/200 × 2 = 4 is clamped to 2.5.
    zoom.PinchStep(200); // x2
    EXPECT_FLOAT_EQ(zoom.Zoom(), 2);
    zoom.PinchStep(400); // would be 4
    EXPECT_FLOAT_EQ(zoom.Zoom(), 2.5f);
    // 40/400 × 2.5 = 0.25 is clamped to 1.
    zoom.PinchStep(40); // would be 0.25
    EXPECT_FLOAT_EQ(zoom.Zoom(), 1);
}

TEST_F(TagAndGuideTest, GuidePagesAndWaysOut)
{
    TGuideForm guide;
    guide.show();
    EXPECT_EQ(guide.CurrentPage(), TGuideForm::Page1);
    EXPECT_FALSE(test::SaveScreenshot(&guide, QStringLiteral("GuideForm_Page1")).isEmpty());
    guide.NavRigthClick();
    EXPECT_EQ(guide.CurrentPage(), TGuideForm::Page2);
    EXPECT_FALSE(test::SaveScreenshot(&guide, QStringLiteral("GuideForm_Page2")).isEmpty());
    guide.setZoom(2);
    // At zoom 2 the page layout is 640 px wide.
    EXPECT_EQ(guide.PageLayout()->width(), 640);
    guide.NavLeftClick();
    EXPECT_EQ(guide.CurrentPage(), TGuideForm::Page1);
    guide.NavLeftClick();
    // Left on the first page closes the guide with mrOk.
    EXPECT_EQ(guide.result(), mrOk);

    TGuideForm second;
    second.show();
    second.NavRigthClick();
    second.NavRigthClick();
    // Right on the second page also closes the guide with mrOk. Clicking the title image closes it
    // with mrCancel.
    EXPECT_EQ(second.result(), mrOk);
    TGuideForm third;
    third.show();
    emit third.TopBar()->TitleImage()->Clicked();
    EXPECT_EQ(third.result(), mrCancel);
}
