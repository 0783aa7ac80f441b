#include "Screenshot.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "TempHome.h"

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
