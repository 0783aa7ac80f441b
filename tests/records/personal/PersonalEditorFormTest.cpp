/*
 * GoogleTest cases that drive the personal-information editor form through the card-windows
 * fixture and check what it shows, stores and asks. Each test writes columns of OPTIONS with Store
 * before calling Open, because the form reads its values when shown. It then clicks buttons or
 * types into fields and reads the results back through Stored, the fixture's lists of questions,
 * errors, shown forms and typed text, the sync folder and the manual clock. The fixture's Answers
 * supply the replies to the form's questions, in order. Stored data locks the editors until the
 * edit button is pressed.
 */
#include "../cards/CardWindowsFixture.h"
#include "FieldInput.h"
#include "challenge/ChallengeModel.h"
#include "core/DayNumber.h"
#include "core/ui/TopBar.h"
#include "records/cards/FieldRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QMouseEvent>

using namespace qm;

namespace {

using F = TPersonalInfoEditorForm;

// Adds two database helpers to the card-windows fixture, so a test can set up OPTIONS before the
// form loads and check OPTIONS after a save.
class PersonalEditorFormTest : public test::TCardWindowsTest {
protected:
    // Each call shows a new editor form through the fixture's Show, so it loads whatever OPTIONS
    // holds at that moment.
    F* Open() { return Show<F>(); }
    void Store(const QString& column, const QVariant& value)
    {
        // The column name is spliced into the SQL text with arg, since a column cannot be a bound
        // parameter, while the value is bound as :V. There is no WHERE clause, so every row of
        // OPTIONS gets the value.
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET %1 = :V").arg(column), {{QStringLiteral("V"), value}});
    }
    QString Stored(const QString& column)
    {
        // Reads the column from OPTIONS and converts it to text, so a date of birth of zero comes
        // back as "0".
        return Db().QueryValue(QStringLiteral("SELECT %1 FROM OPTIONS").arg(column)).toString();
    }
};

// With no personal data stored, the editors start unlocked. The birth date shows its placeholder
// caption, and the rows for e-mails 5 and 6 stay hidden.
TEST_F(PersonalEditorFormTest, WithNothingStoredEveryFieldIsEditableAndTheDateIsEmpty)
{
    F* form = Open();
    EXPECT_TRUE(form->EditorsEnabled());
    EXPECT_FALSE(form->Edit(F::pfFirstName)->isReadOnly());
    EXPECT_FALSE(form->EditBtn()->isVisible());
    EXPECT_EQ(form->DOBEdit()->text(), QStringLiteral("Date of Birth"));
    EXPECT_TRUE(form->DataEmpty());
    EXPECT_FALSE(form->Row(F::pfEmail5)->isVisible());
    EXPECT_FALSE(form->Row(F::pfEmail6)->isVisible());
    EXPECT_TRUE(form->Row(F::pfFirstName)->Caption()->isVisible());
    test::SaveScreenshot(form, QStringLiteral("personal-editor-unlocked"));
}

// A stored first name is enough to open the form locked: the edits and the date are read-only, and
// the edit button is visible.
TEST_F(PersonalEditorFormTest, StoredDataLocksTheFieldsUntilEdit)
{
    Store(QStringLiteral("FIRSTNAME"), QStringLiteral("Ann"));
    Store(QStringLiteral("LASTNAME"), QStringLiteral("Doe"));
    Store(QStringLiteral("FULLNAME"), QStringLiteral("Ann Doe"));
    Store(QStringLiteral("EMAIL1"), QStringLiteral("ann@example.com"));
    Store(QStringLiteral("MOBILE"), QStringLiteral("5550101"));
    F* form = Open();
    EXPECT_FALSE(form->EditorsEnabled());
    EXPECT_TRUE(form->Edit(F::pfFirstName)->isReadOnly());
    EXPECT_TRUE(form->DOBEdit()->isReadOnly());
    EXPECT_TRUE(form->EditBtn()->isVisible());
    test::SaveScreenshot(form, QStringLiteral("personal-editor-locked"));
    // Typing into the locked field changes nothing, so the stored name is still shown. After
    // EditBtnClick the field takes input again and the button hides itself.
    Type(form->Edit(F::pfFirstName), QStringLiteral("x"));
    EXPECT_EQ(form->Edit(F::pfFirstName)->text(), QStringLiteral("Ann"));
    form->EditBtnClick();
    EXPECT_FALSE(form->Edit(F::pfFirstName)->isReadOnly());
    EXPECT_FALSE(form->EditBtn()->isVisible());
}

// A last name alone does not count as data, so the form opens unlocked and still shows the stored
// last name.
TEST_F(PersonalEditorFormTest, OnlyALastNameStoredLeavesTheFieldsEditable)
{
    Store(QStringLiteral("LASTNAME"), QStringLiteral("Doe"));
    F* form = Open();
    EXPECT_TRUE(form->EditorsEnabled());
    EXPECT_EQ(form->Edit(F::pfLastName)->text(), QStringLiteral("Doe"));
}

TEST_F(PersonalEditorFormTest, FieldRulesWhileTyping)
{
    F* form = Open();
    // Each row gives the keys typed into one field and the text the field must show afterwards.
    const struct {
        F::TField Field;
        const char* Keys;
        const char* Shown;
    } cases[] = {
        {F::pfMiName, "b", "B"},
        {F::pfState, "ny", "NY"},
        {F::pfEmail1, "Ann@Example.com", "ann@Example.com"},
        {F::pfEmail4, "X", "x"},
        {F::pfMobile, "55a5-01", "55501"},
        {F::pfWork, "12 3", "123"},
        {F::pfHome, "9x", "9"},
    };
    // All cases run on one form, because each field only sees its own keys. The streamed Keys text
    // names the failing row.
    for (const auto& c : cases) {
        Type(form->Edit(c.Field), QLatin1String(c.Keys));
        EXPECT_EQ(form->Edit(c.Field)->text(), QLatin1String(c.Shown)) << c.Keys;
    }
}

// A new form is opened for each row and deleted at the end of it, so the names typed in one row
// never carry into the next.
TEST_F(PersonalEditorFormTest, SetFullNameWithAndWithoutMiddleInitial)
{
    const struct {
        const char *Mi, *Typed, *Expected;
    } cases[] = {{"", "", "Ann Doe"}, {"B", "", "Ann B Doe"}, {"B", "By Hand", "By Hand"}};
    for (const auto& c : cases) {
        F* form = Open();
        Type(form->Edit(F::pfFirstName), QStringLiteral("Ann"));
        Type(form->Edit(F::pfMiName), QLatin1String(c.Mi));
        // An empty Typed types nothing, which leaves the full name blank so SetFullName composes
        // it. "By Hand" is a typed full name and must survive unchanged.
        Type(form->Edit(F::pfFullName), QLatin1String(c.Typed));
        Type(form->Edit(F::pfLastName), QStringLiteral("Doe"));
        form->SetFullName(); // what leaving the name fields runs
        EXPECT_EQ(form->Edit(F::pfFullName)->text(), QLatin1String(c.Expected)) << c.Mi << c.Typed;
        delete form;
    }
}

// Saving a changed state and street asks one question and stores the values. It also writes
// exactly one sync part file, which holds the same values.
TEST_F(PersonalEditorFormTest, ChangingTheStateAndSavingAsksAndStoresWithASyncPart)
{
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000, LASTUPDATED = 0"));
    F* form = Open();
    Type(form->Edit(F::pfState), QStringLiteral("tx"));
    Type(form->Edit(F::pfStreet), QStringLiteral("1 Main St, \"rear\""));
    // Queues the reply to the single save question that SaveBtnClick asks.
    Answers = {6};
    form->SaveBtnClick();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Save Changes in Personal Information?")});
    EXPECT_EQ(form->result(), 2);
    // "tx" was typed, but the field rule uppercases it, so "TX" is what reaches the database.
    EXPECT_EQ(Stored(QStringLiteral("STATE")), QStringLiteral("TX"));
    EXPECT_EQ(Stored(QStringLiteral("STREET")), QStringLiteral("1 Main St, \"rear\""));
    EXPECT_EQ(Stored(QStringLiteral("DOB")), QStringLiteral("0")); // an unset birth date stays unset
    // Exactly one part file must appear. It is opened read-only, and its OPTIONS row is joined
    // with '|'. The DOB renders as "0.0" there, because the part stores the day as a real number.
    ASSERT_EQ(SyncParts().size(), 1);
    TSqliteConnection part;
    part.Open(SyncFolder() + QLatin1Char('/') + SyncParts().first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(test::Rows(part, QStringLiteral("SELECT STATE, STREET, DOB FROM OPTIONS")),
              QStringList{QStringLiteral("TX|1 Main St, \"rear\"|0.0")});

    // shown again: the values as stored, nothing to ask
    Questions.clear();
    // A second form shows the stored street with its quotes intact. With nothing changed, leaving
    // through the left nav closes it with result 2 and asks nothing.
    F* again = Open();
    EXPECT_EQ(again->Edit(F::pfStreet)->text(), QStringLiteral("1 Main St, \"rear\""));
    again->NavLeftLayoutClick();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(again->result(), 2);
}

// The date of birth is stored as a day number. FromDayNumber turns it back into the same date, and
// a form reopened afterwards shows that date and opens locked.
TEST_F(PersonalEditorFormTest, ADateOfBirthIsStoredAsItsDay)
{
    F* form = Open();
    form->DOBEdit()->setDate(QDate(1980, 5, 17));
    Answers = {6};
    // The changed date makes leaving ask the save question, which the queued answer accepts.
    form->NavLeftLayoutClick();
    const double dob = Stored(QStringLiteral("DOB")).toDouble();
    EXPECT_EQ(FromDayNumber(dob).date(), QDate(1980, 5, 17));
    F* again = Open();
    EXPECT_EQ(again->DOBEdit()->date(), QDate(1980, 5, 17));
    EXPECT_FALSE(again->EditorsEnabled()); // a birth date counts as stored data
}

TEST_F(PersonalEditorFormTest, UndoClosesWithoutAQuestionAndStoresNothing)
{
    F* form = Open();
    Type(form->Edit(F::pfCity), QStringLiteral("Nowhere"));
    // Undo closes the form without asking anything, and the typed city never reaches OPTIONS.
    form->UndoBtnClick();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(form->result(), 2);
    EXPECT_TRUE(Stored(QStringLiteral("CITY")).isEmpty());
    // the kept instance shows the stored values again, not the dropped ones
    form->show();
    // Flush lets the form handle its show, and the form reloads the stored empty city instead of
    // keeping "Nowhere".
    Flush();
    EXPECT_TRUE(form->Edit(F::pfCity)->text().isEmpty());
}

TEST_F(PersonalEditorFormTest, NoClosesWithoutSaving)
{
    F* form = Open();
    Type(form->Edit(F::pfCity), QStringLiteral("Nowhere"));
    // No answer is queued here. The form still closes with result 2, and the city is not saved.
    form->DestinationRectangleClick(); // answered No
    EXPECT_EQ(form->result(), 2);
    EXPECT_TRUE(Stored(QStringLiteral("CITY")).isEmpty());
}

// The trigger aborts every update of OPTIONS, so the save fails. The error passed on must carry
// the database message but not the typed SSN. The form stays open with its text and its changed
// flag, and no sync part is written.
TEST_F(PersonalEditorFormTest, ARefusedSaveShowsTheErrorAndTheWindowStays)
{
    Db().Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON OPTIONS BEGIN "
                             "SELECT RAISE(ABORT, 'settings are read-only here'); END"));
    F* form = Open();
    Type(form->Edit(F::pfSSN), QStringLiteral("123-45-6789"));
    Answers = {6};
    form->SaveBtnClick();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("read-only here")));
    EXPECT_FALSE(Errors.first().contains(QStringLiteral("123-45")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Edit(F::pfSSN)->text(), QStringLiteral("123-45-6789"));
    EXPECT_TRUE(form->WasChanges());
    EXPECT_TRUE(SyncParts().isEmpty());
}

TEST_F(PersonalEditorFormTest, IdCardsRunsTheFourBySixChallengeAndRestoresTheSettings)
{
    // The global settings are copied first, so the test can check that the challenge puts count
    // mode and image count back afterwards.
    const TCurrentSettings before = Model::CurrentSettings;
    const struct {
        bool Pass;
        QStringList Shown;
    } cases[] = {{true, {QStringLiteral("CardsForm")}}, {false, {}}};
    // Row one lets the challenge pass, so CardsForm is shown. Row two fails it, so nothing is
    // shown. Either way the runner is called once with count mode 46 and 3 user images, and the
    // editor ends with result 6.
    for (const auto& c : cases) {
        Runner.Pass = c.Pass;
        Runner.Calls.clear();
        Shown.clear();
        F* form = Open();
        form->CardsRectangleClick();
        ASSERT_EQ(Runner.Calls.size(), 1u);
        EXPECT_EQ(Runner.Calls[0].CountMode, 46);
        EXPECT_EQ(Runner.Calls[0].UserImageCount, 3);
        EXPECT_EQ(Shown, c.Shown) << c.Pass;
        EXPECT_EQ(form->result(), 6);
        EXPECT_EQ(Model::CurrentSettings.CountMode, before.CountMode);
        EXPECT_EQ(Model::CurrentSettings.UserImageCount, before.UserImageCount);
        delete form;
    }
}

// Clicking the typing icon of a changed field asks to save first, stores the mobile number and
// then types it. The icon of the empty work field types nothing, so Typed keeps one entry.
TEST_F(PersonalEditorFormTest, TypingIconsSaveFirstThenType)
{
    F* form = Open();
    Type(form->Edit(F::pfMobile), QStringLiteral("5550101"));
    Answers = {6};
    emit form->Row(F::pfMobile)->ZingIcon()->Clicked();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Save Changes in Personal Information?")});
    EXPECT_EQ(Typed, QStringList{QStringLiteral("5550101")});
    EXPECT_EQ(Stored(QStringLiteral("MOBILE")), QStringLiteral("5550101"));
    emit form->Row(F::pfWork)->ZingIcon()->Clicked(); // empty: nothing
    EXPECT_EQ(Typed.size(), 1);
}

// A double click on the SSN edit copies its text to the clipboard, and the clipboard is cleared
// once 30000 ms pass on the manual clock.
TEST_F(PersonalEditorFormTest, ADoubleClickCopiesTheValueForThirtySeconds)
{
    Store(QStringLiteral("SSN"), QStringLiteral("123-45-6789"));
    F* form = Open();
    QLineEdit* ssn = form->Edit(F::pfSSN);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), ssn->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ssn, &dbl);
    QClipboard* clipboard = QGuiApplication::clipboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("123-45-6789"));
    // At 29999 ms the copy is still there. One more millisecond reaches 30000, and the clipboard
    // is empty.
    Clock.Advance(29999);
    EXPECT_EQ(clipboard->text(), QStringLiteral("123-45-6789"));
    Clock.Advance(1);
    EXPECT_TRUE(clipboard->text().isEmpty());
}

// The gender can be picked from the list or typed over freely. The typed "Other" is accepted as it
// is and counts as a change.
TEST_F(PersonalEditorFormTest, GenderComesFromTheListOrByTyping)
{
    F* form = Open();
    form->ChooseGender(QStringLiteral("Female"));
    EXPECT_EQ(form->Edit(F::pfGender)->text(), QStringLiteral("Female"));
    Replace(form->Edit(F::pfGender), QStringLiteral("Other"));
    EXPECT_EQ(form->Edit(F::pfGender)->text(), QStringLiteral("Other"));
    EXPECT_TRUE(form->WasChanges());
}

// E-mails 5 and 6 have hidden rows, but a save made for another field must write them back
// unchanged alongside the new city.
TEST_F(PersonalEditorFormTest, TheFifthAndSixthEmailsAreCarriedThroughASave)
{
    Store(QStringLiteral("EMAIL5"), QStringLiteral("five@example.com"));
    Store(QStringLiteral("EMAIL6"), QStringLiteral("six@example.com"));
    F* form = Open();
    Type(form->Edit(F::pfCity), QStringLiteral("Town"));
    Answers = {6};
    form->SaveBtnClick();
    EXPECT_EQ(Stored(QStringLiteral("EMAIL5")), QStringLiteral("five@example.com"));
    EXPECT_EQ(Stored(QStringLiteral("EMAIL6")), QStringLiteral("six@example.com"));
    EXPECT_EQ(Stored(QStringLiteral("CITY")), QStringLiteral("Town"));
}

} // namespace

// Every field holds what every field of the editors holds (far within what
// a merge takes of the personal information), and a paste cut there says
// so; the bounds of their own (the middle initial, the state) say nothing.
TEST_F(PersonalEditorFormTest, EveryFieldIsBoundedAndSaysWhenItCuts)
{
    // The exact hint text a cut paste must show in the bubble.
    const QString word = QStringLiteral("A field holds at most 32,767 characters: what went beyond was left out");
    F* form = Open();
    // Examples: 40000 letters are cut to 32767 and the hint is shown. 32767 euro signs fit
    // exactly, so there is no hint. 32768 letters lose one and the hint is shown. The middle
    // initial "AB" keeps 1 character and the state "NYC" keeps 2, both silently.
    const struct {
        F::TField Field;
        QString Pasted;
        int Length;
        bool Said;
    } cases[] = {
        {F::pfFirstName, QString(40000, QLatin1Char('k')), 32767, true},
        {F::pfStreet, QString(32767, QChar(0x20AC)), 32767, false},
        {F::pfEmail1, QString(32768, QLatin1Char('e')), 32767, true},
        {F::pfMiName, QStringLiteral("AB"), 1, false},
        {F::pfState, QStringLiteral("NYC"), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        // The clock is moved past the hint's hold time and events are flushed, so the previous
        // case's bubble is gone before this paste.
        Clock.Advance(TBaseForm::BaseHintHoldMs + 200);
        Flush();
        QLineEdit* edit = form->Edit(c.Field);
        // The field is cleared first, so the pasted text alone decides the length.
        edit->clear();
        test::Paste(edit, c.Pasted);
        EXPECT_EQ(edit->text().size(), c.Length);
        EXPECT_EQ(test::BubbleText(form), c.Said ? word : QString());
    }
    // The screenshot is taken after the last case, with the state field pasted.
    test::SaveScreenshot(form, QStringLiteral("personal-editor-field-full"));
}
