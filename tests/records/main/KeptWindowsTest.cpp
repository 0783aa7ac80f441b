// The card list and the personal-information editor, which the destination
// editor keeps between its openings, hold nothing once their showing has
// ended and are gone when the main window is activated again.
#include "ModalAnswer.h"
#include "RecordsFixture.h"
#include "records/cards/CardRows.h"
#include "records/cards/CardsForm.h"
#include "records/editor/RecordEditorForm.h"
#include "records/main/RecordsForm.h"
#include "records/personal/PersonalInfoEditorForm.h"

#include <QLineEdit>
#include <QListWidget>

using namespace qm;
using test::WhenShown;

namespace {

// What each kept window showed while it was up, and what it still held
// once its showing had ended.
struct TSeen {
    QString CardNumberShown;
    QString CardNumberAfter = QStringLiteral("<not closed>");
    int CardRowsAfter = -1;
    bool CardStateEmptyAfter = false;
    QString FirstNameShown;
    QString FirstNameAfter = QStringLiteral("<not closed>");
    bool PersonalModelEmptyAfter = false;
};

// The real destination editor, from which the user opens the personal
// information and the cards and leaves each by its back arrow.
class TVisitingEditor final : public IRecordEditor {
public:
    explicit TVisitingEditor(TSeen& seen) : FSeen(seen) {}
    int ShowEditor(QWidget*, const TRecordEditorRequest& request) override
    {
        auto* editor = new TRecordEditorForm;
        editor->SetEditMode(request.EditMode);
        editor->show();
        TSeen& seen = FSeen;
        WhenShown<TPersonalInfoEditorForm>([&seen](TPersonalInfoEditorForm* form) {
            seen.FirstNameShown = form->Edit(TPersonalInfoEditorForm::pfFirstName)->text();
            form->UndoBtnClick();
            seen.FirstNameAfter = form->Edit(TPersonalInfoEditorForm::pfFirstName)->text();
            seen.PersonalModelEmptyAfter = form->InfoModel().Info().FirstName.isEmpty() &&
                                           form->InfoModel().Info().Emails[0].isEmpty();
        });
        editor->PersonalRectangleClick();
        WhenShown<TCardsForm>([&seen](TCardsForm* form) {
            seen.CardNumberShown = form->Edit(TCardsForm::cfNo)->text();
            form->NavLeftLayoutClick();
            seen.CardNumberAfter = form->Edit(TCardsForm::cfNo)->text();
            seen.CardRowsAfter = form->PathsGrid()->count();
            seen.CardStateEmptyAfter = form->State().Rows().empty() && form->State().Fields() == TCardListFields();
        });
        editor->CardsRectangleClick();
        // both stay kept while the editor is up
        EXPECT_TRUE(CardsForm);
        EXPECT_TRUE(PersonalInfoEditor);
        editor->UndoBtnClick();
        delete editor;
        return 1;
    }

private:
    TSeen& FSeen;
};

class KeptWindowsTest : public test::TRecordsTest {
protected:
    void SetUp() override
    {
        test::TRecordsTest::SetUp();
        TCardRecords card;
        card.Issued = QStringLiteral("Bank");
        card.Name = QStringLiteral("ANN LEE");
        card.No = QStringLiteral("4111111111111111");
        card.CVV = QStringLiteral("123");
        TCardRows(Db()).Insert(card, 45000);
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'Ann', EMAIL1 = 'ann@example.org'"));
        SetRecordEditor(std::make_unique<TVisitingEditor>(Seen));
    }
    void CheckSeen()
    {
        EXPECT_EQ(Seen.FirstNameShown, QStringLiteral("Ann"));
        EXPECT_EQ(Seen.FirstNameAfter, QString());
        EXPECT_TRUE(Seen.PersonalModelEmptyAfter);
        EXPECT_EQ(Seen.CardNumberShown, QStringLiteral("4111 1111 1111 1111"));
        EXPECT_EQ(Seen.CardNumberAfter, QString());
        EXPECT_EQ(Seen.CardRowsAfter, 0);
        EXPECT_TRUE(Seen.CardStateEmptyAfter);
    }
    TSeen Seen;
};

} // namespace

TEST_F(KeptWindowsTest, EditingADestinationLeavesNoCardOrPersonalWindowBehind)
{
    Add({QStringLiteral("Mail"), 0, 1});
    TRecordsForm* form = OpenForm<TRecordsForm>();
    form->PathsGrid()->setCurrentIndex(form->PathsGrid()->model()->index(0, 0));
    form->EditSelected();
    Flush();
    CheckSeen();
    EXPECT_TRUE(CardsForm.isNull());
    EXPECT_TRUE(PersonalInfoEditor.isNull());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(KeptWindowsTest, ANewDestinationsWindowsGoWhenTheMainWindowIsActivatedAgain)
{
    TRecordsForm* form = OpenForm<TRecordsForm>();
    form->Rectangle21Click();
    Flush();
    CheckSeen();
    // the editor is gone; the main window is back and active again
    QApplication::setActiveWindow(form);
    Flush();
    EXPECT_TRUE(form->isActiveWindow());
    EXPECT_TRUE(CardsForm.isNull());
    EXPECT_TRUE(PersonalInfoEditor.isNull());
}
