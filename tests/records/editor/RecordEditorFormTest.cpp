// The destination editor window: leaving, saving, deleting, the name check
// and its overlay, the defaults, copy buttons, login type and navigation.
#include "EditorFixture.h"
#include "core/AppSettings.h"
#include "core/text/ClipboardService.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ModalResults.h"
#include "core/ui/TopBar.h"
#include "records/editor/EditorWidgets.h"
#include "records/editor/NameHintOverlay.h"
#include "records/editor/RecordEditor1Form.h"
#include "records/editor/RecordEditor2.h"
#include "challenge/settings/IqueModeForm.h"
#include "records/passwords/PasscodeForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace qm::test {
namespace {

// Compared verbatim with the questions Ask receives and with the overlay's message.
const QString kSaveChanges = QStringLiteral("Save Changes?");
const QString kNameMissing = QStringLiteral("Please NAME the Destination or it won't be saved!");
const QString kNameTaken = QStringLiteral("Name is duplicated. Added with suffix.");

class RecordEditorFormTest : public TEditorTest {
protected:
    // Gives empty text both when there is no bubble and when the base hint is hidden, so a bubble
    // that was shown and has since gone reads as no text.
    QString BubbleText(TRecordEditorForm* form)
    {
        auto* bubble = form->findChild<THintBubble*>();
        return bubble && form->IsBaseHintVisible() ? bubble->Text() : QString();
    }
    static void SendBackKey(QWidget* form)
    {
        // Only a key release is sent; the back-key cases expect this alone to start leaving.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &release);
    }
};

// ---- leaving -----------------------------------------------------------------------------------

enum TLeave { lvBack, lvTopPicture, lvUndo, lvBackKey };

TEST_F(RecordEditorFormTest, LeaveTable)
{
    // Each row gives the way of leaving, whether a field was edited, the answer queued for the
    // save question and whether the name was cleared. It then gives whether the question was
    // asked, whether the row was rewritten, whether the form closed, and its result. Undo never
    // asks or saves. The other ways ask only after a change. A Yes with an empty name keeps the
    // form open with result 0 and the missing-name overlay, while a No closes it regardless.
    const struct {
        TLeave Way;
        bool Changed;
        int Answer; // 6 Yes, 7 No
        bool EmptyName;
        bool Asks;
        bool Saves;
        bool Closes;
        int Result;
    } cases[] = {
        {lvBack, false, 6, false, false, false, true, mrOk},
        {lvBack, true, 6, false, true, true, true, mrOk},
        {lvBack, true, 7, false, true, false, true, mrOk},
        {lvBack, true, 6, true, true, false, false, 0},
        {lvBack, true, 7, true, true, false, true, mrOk},
        {lvTopPicture, false, 6, false, false, false, true, mrCancel},
        {lvTopPicture, true, 6, false, true, true, true, mrCancel},
        {lvTopPicture, true, 7, false, true, false, true, mrCancel},
        {lvTopPicture, true, 6, true, true, false, false, 0},
        {lvUndo, false, 6, false, false, false, true, mrOk},
        {lvUndo, true, 6, false, false, false, true, mrOk},
        {lvUndo, true, 6, true, false, false, true, mrOk},
        {lvBackKey, false, 6, false, false, false, true, mrCancel},
        {lvBackKey, true, 6, false, true, true, true, mrCancel},
        {lvBackKey, true, 7, false, true, false, true, mrCancel},
        {lvBackKey, true, 6, true, true, false, false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << n++);
        Questions.clear();
        Answers = {c.Answer};
        int id = 0;
        TDest d = Sample;
        // n was already incremented, so every case loads a name of its own. Rows from earlier
        // cases stay in the vault, and a repeated name would take the suffix path instead.
        d.Name = QStringLiteral("Dest%1").arg(n);
        TRecordEditorForm* form = Edit(d, &id);
        // Starts at 0, the result expected when the form stays open.
        form->setResult(0);
        if (c.Changed)
            form->Edit(QStringLiteral("UserNameEdit"))->setText(QStringLiteral("changed"));
        if (c.EmptyName)
            form->Edit(QStringLiteral("NameEdit"))->clear();
        switch (c.Way) {
        case lvBack: form->NavLeftLayoutClick(); break;
        case lvTopPicture: form->TopBGImageClick(); break;
        case lvUndo: form->UndoBtnClick(); break;
        case lvBackKey: SendBackKey(form); break;
        }
        Flush();
        EXPECT_EQ(Questions, c.Asks ? QStringList{kSaveChanges} : QStringList{});
        // A save is checked both through LASTUPDATED and through the USERNAME step read back from
        // the decrypted script.
        EXPECT_EQ(Updated(id), c.Saves);
        if (c.Saves) {
            EXPECT_EQ(StoredStep(id, "USERNAME"), QStringLiteral("changed"));
        }
        EXPECT_EQ(!form->isVisible(), c.Closes);
        EXPECT_EQ(form->result(), c.Result);
        if (c.EmptyName) {
            // After a No the form has closed and the overlay with it, but its message still says
            // the name is missing.
            EXPECT_EQ(form->HintOverlay()->isVisible(), !c.Closes);
            EXPECT_EQ(form->HintOverlay()->Message(), kNameMissing);
        }
        delete form;
    }
}

TEST_F(RecordEditorFormTest, EveryFieldOfTheSnapshotCountsAsAChangeButTheHiddenOnesDoNot)
{
    TRecordEditorForm* form = Edit(Sample);
    // The second user and PO box fields lie outside the snapshot, so editing them does not count
    // as a change.
    EXPECT_FALSE(form->WasChanges());
    form->Edit(QStringLiteral("SecondUserEdit"))->setText(QStringLiteral("second"));
    form->Edit(QStringLiteral("POBoxEdit"))->setText(QStringLiteral("12"));
    EXPECT_FALSE(form->WasChanges());
    const std::vector<std::function<void()>> changes = {
        [form] { form->SetUserEmailState(ltEmail); },
        [form] { form->SetAutoLogin(true); },
        [form] { form->HidePassRectangleClick(); },
        [form] { form->ContactPage()->Field(QStringLiteral("CityEdit"))->setText(QStringLiteral("Oslo")); },
        [form] { form->Edit(QStringLiteral("TertiaryIdEdit"))->setText(QStringLiteral("T")); },
    };
    // Each change is measured against a fresh snapshot. It must set WasChanges, GetState must then
    // differ from the state before, and TakeStateSnapshot makes the result the new baseline, so
    // every field shows up on its own.
    for (const auto& change : changes) {
        const QString before = form->GetState();
        change();
        EXPECT_TRUE(form->WasChanges());
        form->TakeStateSnapshot();
        EXPECT_NE(form->GetState(), before);
    }
}

// ---- saving ----------------------------------------------------------------------------------------

TEST_F(RecordEditorFormTest, ANewDestinationIsInsertedOnceThenUpdatedAndWritesASyncPart)
{
    // After MarkExported, the first save is expected to write exactly one sync part.
    MarkExported();
    TRecordEditorForm* form = New(3, 4);
    // Before its first save, a new destination offers import and no delete; the save swaps both.
    EXPECT_TRUE(form->Tile(QStringLiteral("ImportBtn"))->isVisibleTo(form));
    EXPECT_FALSE(form->Tile(QStringLiteral("DeleteBtn"))->isVisibleTo(form));
    form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("Forum"));
    form->Edit(QStringLiteral("UserNameEdit"))->setText(QStringLiteral("me"));
    form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pw-1"));
    // The save inserts the row, puts its id into Model::CurrentPath and switches the form to
    // emEdit. The second save further down must therefore update that same row.
    form->CheckSavingScriptBeforeDoThis(false, {});
    EXPECT_TRUE(Errors.isEmpty());
    ASSERT_EQ(RecordCount(), 1);
    const int id = Model::CurrentPath().Id;
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT ID FROM RECORDS")).toInt(), id);
    EXPECT_EQ(form->EditMode(), emEdit);
    EXPECT_FALSE(form->WasChanges());
    EXPECT_FALSE(form->Tile(QStringLiteral("ImportBtn"))->isVisibleTo(form));
    EXPECT_TRUE(form->Tile(QStringLiteral("DeleteBtn"))->isVisibleTo(form));
    EXPECT_TRUE(form->Tile(QStringLiteral("ExportBtn"))->isVisibleTo(form));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME, GROUPID, POS, CT2ENCRYPTED FROM RECORDS")),
              QStringList{"Forum|3|4|1"});

    ASSERT_EQ(SyncParts().size(), 1);
    {
        TSqliteConnection part;
        // The part is opened read-only. Its COMMANDTEXT is encrypted and must decrypt to a script
        // holding the typed password, under the UnickID the editor gave the destination.
        part.Open(SyncFolder() + QLatin1Char('/') + SyncParts().first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
        const QStringList rows = Rows(part, QStringLiteral("SELECT NAME, UNICKID, COMMANDTEXT FROM RECORDS"));
        ASSERT_EQ(rows.size(), 1);
        const QStringList v = rows.first().split(QLatin1Char('|'));
        EXPECT_EQ(v[0], QStringLiteral("Forum"));
        EXPECT_EQ(v[1], Model::CurrentPath().UnickID);
        EXPECT_TRUE(DecryptText(v[2]).contains(QLatin1String("pw-1")));
    }

    // the second save updates the same row
    form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pw-2"));
    form->CheckSavingScriptBeforeDoThis(false, {});
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("pw-2"));
}

TEST_F(RecordEditorFormTest, AnEmptyPasswordIsStoredAsThePlaceholderAndShownSo)
{
    TRecordEditorForm* form = New();
    form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("Bare"));
    form->CheckSavingScriptBeforeDoThis(false, {});
    const int id = Model::CurrentPath().Id;
    // With no password or user name typed, both steps are stored as the same placeholder, and the
    // placeholder is also put into the password field.
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("Tryouts9087"));
    EXPECT_EQ(StoredStep(id, "USERNAME"), QStringLiteral("Tryouts9087"));
    EXPECT_EQ(form->Edit(QStringLiteral("PassEdit"))->text(), QStringLiteral("Tryouts9087"));
    // nothing of the contact page was typed: nothing of it is stored
    TScriptParser p;
    p.ParseOperationsText(StoredScript(id));
    EXPECT_TRUE(p.ServiceInfo()->GetState().isEmpty());
    EXPECT_TRUE(p.ServiceInfo()->GetCity().isEmpty());
}

// A save keeps the steps the editor does not show of the script it saves
// over: the one the load read while it is still the destination's, else the
// destination's script as it is then (here one changed after the load), and
// on a second save the one the first wrote.
TEST_F(RecordEditorFormTest, ASaveKeepsTheOtherStepsOfTheScriptItSavesOver)
{
    int id = 0;
    TRecordEditorForm* form = Edit(Sample, &id);
    // Scans every step of the stored script, since FUTURESTEP is not a step the editor shows, and
    // returns the value of the first one; VALUE=later,WHEN=now reads as later.
    const auto foreignStep = [this, &id] {
        TScriptParser p;
        p.ParseOperationsText(StoredScript(id));
        for (const auto& op : p.OperationList())
            if (op->OperationName == QLatin1String("FUTURESTEP"))
                return op->GetValue();
        return QString();
    };
    const QString step = QStringLiteral("COMMAND=FUTURESTEP\r\nVALUE=later,WHEN=now\r\n");
    // The step is appended to the loaded command after the form has parsed it, standing for a
    // script changed after the load.
    Model::CurrentPath().Command += step;
    form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pw-1"));
    ASSERT_TRUE(form->SaveScript());
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("pw-1"));
    EXPECT_EQ(foreignStep(), QStringLiteral("later"));
    form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pw-2"));
    ASSERT_TRUE(form->SaveScript());
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("pw-2"));
    EXPECT_EQ(foreignStep(), QStringLiteral("later"));
    // loaded again and saved over what the load read
    ASSERT_TRUE(form->ParseScript());
    form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pw-3"));
    ASSERT_TRUE(form->SaveScript());
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("pw-3"));
    EXPECT_EQ(foreignStep(), QStringLiteral("later"));
    EXPECT_FALSE(form->WasChanges());
    delete form;
}

TEST_F(RecordEditorFormTest, AFailedInsertOrUpdateIsShownAndChangesNothingElse)
{
    for (bool inserting : {true, false}) {
        SCOPED_TRACE(inserting ? "insert" : "update");
        Errors.clear();
        // The previous pass's triggers are dropped first, because RefuseRecordWrites cannot create
        // them again while they exist. Old sync parts are removed so that the empty check below
        // concerns this pass alone.
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_INSERT"));
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_UPDATE"));
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_DELETE"));
        MarkExported();
        for (const QString& f : SyncParts())
            QFile::remove(SyncFolder() + QLatin1Char('/') + f);
        TRecordEditorForm* form = inserting ? New() : Edit(Sample);
        const QString stored = form->StoredState();
        // The triggers are created only after the form is open, so only the save is refused.
        RefuseRecordWrites();
        const int before = RecordCount();
        form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("Refused"));
        Answers = {6};
        form->NavLeftLayoutClick();
        Flush();
        // One error carrying the trigger's message is shown. The form stays open and keeps its
        // mode, so a new destination still inserts on the next try. It also keeps its stored state
        // and its pending changes, and no row or sync part is written.
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors.first().contains(QLatin1String("destinations are read-only here")));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->EditMode(), inserting ? emNew : emEdit);
        EXPECT_EQ(form->StoredState(), stored);
        EXPECT_TRUE(form->WasChanges());
        EXPECT_EQ(RecordCount(), before);
        EXPECT_TRUE(SyncParts().isEmpty());
        delete form;
    }
}

TEST_F(RecordEditorFormTest, ARowDeletedMeanwhileIsNotRecreated)
{
    int id = 0;
    TRecordEditorForm* form = Edit(Sample, &id);
    // The row vanishes while the editor is open. Saving then reports one error and does not insert
    // a fresh row, and the change stays pending.
    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    form->Edit(QStringLiteral("UserNameEdit"))->setText(QStringLiteral("x"));
    form->CheckSavingScriptBeforeDoThis(false, {});
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_TRUE(form->WasChanges());
}

// ---- deleting -----------------------------------------------------------------------------------------

TEST_F(RecordEditorFormTest, DeleteAnswers)
{
    const struct {
        int Answer;
        bool Refused;
        bool Deleted;
        bool Closes;
    } cases[] = {{7, false, false, false}, {2, false, false, false}, {6, false, true, true}, {6, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Answer << (c.Refused ? " refused" : ""));
        // The previous case's triggers and rows are cleared, so each case starts from a single
        // freshly added row.
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_INSERT"));
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_UPDATE"));
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_DELETE"));
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        Errors.clear();
        Shown.clear();
        int id = 0;
        TRecordEditorForm* form = Edit(Sample, &id);
        if (c.Refused)
            RefuseRecordWrites();
        ShownResult = c.Answer;
        form->setResult(0);
        form->DeleteBtn1Click();
        Flush();
        EXPECT_EQ(Shown, QStringList{"DialogForm"});
        EXPECT_EQ(RecordCount(), c.Deleted ? 0 : 1);
        EXPECT_EQ(!form->isVisible(), c.Closes);
        EXPECT_EQ(Errors.size(), c.Refused ? 1 : 0);
        if (!c.Deleted) {
            // still the same row: a later save updates it
            EXPECT_EQ(form->EditMode(), emEdit);
            if (c.Refused)
                Db().Exec(QStringLiteral("DROP TRIGGER refuse_UPDATE"));
            form->Edit(QStringLiteral("UserNameEdit"))->setText(QStringLiteral("kept"));
            form->CheckSavingScriptBeforeDoThis(false, {});
            EXPECT_EQ(RecordCount(), 1);
            EXPECT_EQ(StoredStep(id, "USERNAME"), QStringLiteral("kept"));
        }
        delete form;
    }
    // ShownResult is left at 2, an answer that keeps the row.
    ShownResult = 2;
}

// ---- the name check and its overlay -------------------------------------------------------------------

TEST_F(RecordEditorFormTest, ATakenNameGetsASuffixAndTheOverlaySaysSo)
{
    Add(TDest(QStringLiteral("Bank"), 0, 0));
    Add(TDest(QStringLiteral("Bank1"), 0, 0));
    TRecordEditorForm* form = New();
    // A new form shows the missing-name hint at once. Hiding it first makes the overlay checked
    // below the name check's own.
    form->HintOverlay()->HideHint();
    form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("bank"));
    Answers = {6};
    form->NavLeftLayoutClick();
    EXPECT_TRUE(form->isVisible());
    // bank matches Bank when case is ignored, and Bank1 is taken too. The save is held back, and
    // bank2 is put into both the editor's and the contact page's name fields.
    EXPECT_EQ(RecordCount(), 2);
    EXPECT_EQ(form->Edit(QStringLiteral("NameEdit"))->text(), QStringLiteral("bank2"));
    EXPECT_EQ(form->ContactPage()->Field(QStringLiteral("NameEdit"))->text(), QStringLiteral("bank2"));
    EXPECT_TRUE(form->HintOverlay()->isVisible());
    EXPECT_EQ(form->HintOverlay()->Message(), kNameTaken);
    test::SaveScreenshot(form, QStringLiteral("destination-editor-name-overlay"));
    // the next attempt saves the suggestion
    Answers = {6};
    // The name now in the field is free, so this leave saves and closes.
    form->NavLeftLayoutClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME = 'bank2'")).toInt(), 1);
}

TEST_F(RecordEditorFormTest, ARenamedDestinationKeepsItsOwnNameInAnotherCase)
{
    int id = 0;
    TRecordEditorForm* form = Edit(TDest(QStringLiteral("Gmail"), 0, 0), &id);
    // Only the letter case changes. The destination's own row is left out of the duplicate search,
    // so the new spelling is saved without a suffix.
    form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("gmail"));
    Answers = {6};
    form->NavLeftLayoutClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{"gmail"});
}

TEST_F(RecordEditorFormTest, TheOverlayShowsOnceForANamelessNewDestinationForFiveSeconds)
{
    TRecordEditorForm* form = New();
    TNameHintOverlay* hint = form->HintOverlay();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Message(), kNameMissing);
    test::SaveScreenshot(form, QStringLiteral("destination-editor-name-missing"));
    // At 4990 ms the hint is still up; 20 ms later, past five seconds, it has been hidden.
    Clock.Advance(4990);
    Flush();
    EXPECT_TRUE(hint->isVisible());
    Clock.Advance(20);
    Flush();
    EXPECT_FALSE(hint->isVisible());
    form->hide();
    form->show();
    Flush();
    EXPECT_FALSE(hint->isVisible()); // once per window

    // a click on the layer hides it
    form->ShowHint();
    EXPECT_TRUE(hint->isVisible());
    hint->ClickAt(QPoint(2, 2));
    Flush();
    EXPECT_FALSE(hint->isVisible());
}

// ---- defaults ---------------------------------------------------------------------------------------------

TEST_F(RecordEditorFormTest, NameDefaultsWithAndWithoutOwnContacts)
{
    const struct {
        const char* Options; // SET clause, empty for none
        const char* Email;
        const char* Phone;
        const char* LastEmailAfter;
        const char* LastTelAfter;
    } cases[] = {
        {"", "", "", "", ""},
        {"EMAIL1 = 'First@X.org', EMAIL2 = 'Me@X.org', LASTCHOOSENEMAIL = 'me@x.ORG', MOBILE = '555-1', "
         "WORK = '555-2', LASTCHOOSENTEL = '555-9'",
         "me@x.org", "555-1", "me@x.ORG", ""},
        {"EMAIL3 = 'Only@X.org', LASTCHOOSENEMAIL = '', HOME = '555-3', LASTCHOOSENTEL = '555-3'", "only@x.org",
         "555-3", "", "555-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options);
        // Every contact and remembered column is blanked first, so each case sees only its own SET
        // clause.
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET EMAIL1 = '', EMAIL2 = '', EMAIL3 = '', MOBILE = '', WORK = '', "
                                 "HOME = '', LASTCHOOSENEMAIL = '', LASTCHOOSENTEL = ''"));
        if (*c.Options)
            Db().Exec(QStringLiteral("UPDATE OPTIONS SET ") + QString::fromUtf8(c.Options));
        TRecordEditorForm* form = New();
        form->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("My Club"));
        form->NameEditExit(true);
        EXPECT_EQ(form->Edit(QStringLiteral("UrlEdit"))->text(), QStringLiteral("www.MyClub.com"));
        EXPECT_EQ(form->Edit(QStringLiteral("MobiUrlEdit"))->text(), QStringLiteral("www.MyClub.com"));
        EXPECT_FALSE(form->Edit(QStringLiteral("UserNameEdit"))->text().isEmpty());
        EXPECT_GE(form->Edit(QStringLiteral("PassEdit"))->text().size(), 6);
        EXPECT_EQ(form->Edit(QStringLiteral("EmailEdit"))->text(), QString::fromUtf8(c.Email));
        EXPECT_EQ(form->Edit(QStringLiteral("PhoneEdit"))->text(), QString::fromUtf8(c.Phone));
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT LASTCHOOSENEMAIL FROM OPTIONS")).toString(),
                  QString::fromUtf8(c.LastEmailAfter));
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT LASTCHOOSENTEL FROM OPTIONS")).toString(),
                  QString::fromUtf8(c.LastTelAfter));
        // filled fields are left alone the next time
        form->Edit(QStringLiteral("UserNameEdit"))->setText(QStringLiteral("kept"));
        form->NameEditExit(true);
        EXPECT_EQ(form->Edit(QStringLiteral("UserNameEdit"))->text(), QStringLiteral("kept"));
        delete form;
    }
}

TEST_F(RecordEditorFormTest, LeavingAnEmptyNameChangesNothingButTheAddressButtonStillFillsCredentials)
{
    TRecordEditorForm* form = New();
    // With an empty name nothing is derived.
    form->NameEditExit(true);
    EXPECT_TRUE(form->Edit(QStringLiteral("UserNameEdit"))->text().isEmpty());
    EXPECT_TRUE(form->Edit(QStringLiteral("PassEdit"))->text().isEmpty());
    // The address button still fills the user name and password, though with no name it leaves the
    // address empty.
    form->UrlBtnClick();
    EXPECT_TRUE(form->Edit(QStringLiteral("UrlEdit"))->text().isEmpty());
    EXPECT_FALSE(form->Edit(QStringLiteral("UserNameEdit"))->text().isEmpty());
    EXPECT_FALSE(form->Edit(QStringLiteral("PassEdit"))->text().isEmpty());
}

TEST_F(RecordEditorFormTest, PickersListOwnContactsAndRememberTheChoice)
{
    // EMAIL4 holds a double quote. The lists keep column order and skip empty columns, so the
    // emails come from EMAIL1 and EMAIL4 and the phones from MOBILE and HOME.
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET EMAIL1 = 'a@x.org', EMAIL4 = 'd\"q@x.org', MOBILE = '1', HOME = '3'"));
    TRecordEditorForm* form = New();
    form->EmailEditRectangleClick();
    EXPECT_EQ(form->EmailsCB()->Items(), (QStringList{"a@x.org", "d\"q@x.org"}));
    // Picking an entry fills the field and stores the choice exactly as listed, quote included.
    form->EmailsCBChange(1);
    EXPECT_EQ(form->Edit(QStringLiteral("EmailEdit"))->text(), QStringLiteral("d\"q@x.org"));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT LASTCHOOSENEMAIL FROM OPTIONS")).toString(),
              QStringLiteral("d\"q@x.org"));
    form->PhoneEditRectangleClick();
    EXPECT_EQ(form->PhoneCB()->Items(), (QStringList{"1", "3"}));
    form->PhoneCBChange(1);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT LASTCHOOSENTEL FROM OPTIONS")).toString(), QStringLiteral("3"));
    delete form;
    // the next new destination proposes the choices
    TRecordEditorForm* next = New();
    next->Edit(QStringLiteral("NameEdit"))->setText(QStringLiteral("Next"));
    // The next editor's defaults propose the two remembered choices.
    next->NameEditExit(true);
    EXPECT_EQ(next->Edit(QStringLiteral("EmailEdit"))->text(), QStringLiteral("d\"q@x.org"));
    EXPECT_EQ(next->Edit(QStringLiteral("PhoneEdit"))->text(), QStringLiteral("3"));
}

TEST_F(RecordEditorFormTest, ThePrimaryAddressIsLowerCasedOnLeavingAndOthersInTheirFirstLetter)
{
    TRecordEditorForm* form = New();
    QLineEdit* url = form->Edit(QStringLiteral("UrlEdit"));
    url->setText(QStringLiteral("WWW.Shop.COM"));
    // The main address is lower-cased as a whole when the field is left.
    form->UrlEditExit();
    EXPECT_EQ(url->text(), QStringLiteral("www.shop.com"));
    for (const char* name : {"EmailEdit", "MobiUrlEdit", "SecondUrlEdit", "TertiaryUrlEdit", "TetriaryFieldEdit"}) {
        QLineEdit* e = form->Edit(QLatin1String(name));
        // The other fields lower the first typed letter as keys arrive, so typing Ab gives ab.
        FocusRowEdit(form, e); // keys go to the field with the focus
        Type(e, QStringLiteral("Ab"));
        EXPECT_EQ(e->text(), QStringLiteral("ab")) << name;
    }
}

// ---- copy buttons, login type, browser ------------------------------------------------------------------

TEST_F(RecordEditorFormTest, CopyButtonsTypeTheValueAndSaySo)
{
    TRecordEditorForm* form = Edit(Sample);
    // Clicking sends the value through the recording keystroke sender and shows the confirmation
    // bubble.
    form->Button(QStringLiteral("PassCopyImage"))->Clicked();
    EXPECT_EQ(Typed, QStringList{"Secret-1"});
    EXPECT_EQ(BubbleText(form), QString(QChar(0x0421)) + QStringLiteral("opied to clipboard"));
    form->Edit(QStringLiteral("PhoneEdit"))->clear();
    form->Button(QStringLiteral("PhoneCopyImage"))->Clicked();
    // The phone field was cleared, so nothing further is sent.
    EXPECT_EQ(Typed, QStringList{"Secret-1"}); // an empty field types nothing
}

TEST_F(RecordEditorFormTest, ADoubleClickedPasswordIsASecretTakenOffAfterThirtySeconds)
{
    TRecordEditorForm* form = Edit(Sample);
    // Copying the password puts it on the clipboard and shows a bubble. After 29 s it is still
    // there; after 30.5 s it has been removed.
    form->CopyFieldText(form->Edit(QStringLiteral("PassEdit")));
    ASSERT_NE(ClipboardSvc(), nullptr);
    EXPECT_EQ(ClipboardSvc()->Text(), QStringLiteral("Secret-1"));
    EXPECT_EQ(BubbleText(form), QStringLiteral("Copy to Clipboard"));
    Clock.Advance(29000);
    Flush();
    EXPECT_EQ(ClipboardSvc()->Text(), QStringLiteral("Secret-1"));
    Clock.Advance(1500);
    Flush();
    EXPECT_TRUE(ClipboardSvc()->Text().isEmpty());
    // other fields stay
    form->CopyFieldText(form->Edit(QStringLiteral("UserNameEdit")));
    Clock.Advance(40000);
    Flush();
    EXPECT_EQ(ClipboardSvc()->Text(), QStringLiteral("sam"));
}

TEST_F(RecordEditorFormTest, LoginTypeChoiceAndItsQuestionUnderAutoSignIn)
{
    TRecordEditorForm* form = Edit(Sample);
    // Choosing the current login type again switches it back to the default, and without automatic
    // sign-in no question is asked.
    form->DialogChangeUserEmailState(ltEmail);
    EXPECT_EQ(form->LoginType(), ltEmail);
    form->DialogChangeUserEmailState(ltEmail);
    EXPECT_EQ(form->LoginType(), ltDefault);
    EXPECT_TRUE(Questions.isEmpty());

    form->SetAutoLogin(true);
    // With automatic sign-in, each change asks first: the No keeps the default, and the Yes sets
    // ltTel.
    Answers = {7, 6};
    form->DialogChangeUserEmailState(ltTel);
    EXPECT_EQ(form->LoginType(), ltDefault);
    form->DialogChangeUserEmailState(ltTel);
    EXPECT_EQ(form->LoginType(), ltTel);
    EXPECT_EQ(Questions, (QStringList{"Save change(s) for auto Sign In?", "Save change(s) for auto Sign In?"}));
    test::SaveScreenshot(form, QStringLiteral("destination-editor-login-type"));
}

TEST_F(RecordEditorFormTest, TheBrowserGetsTheMobileAddressOrTheSearchPage)
{
    const struct {
        const char* Mobile;
        const char* Url;
        const char* Opened;
    } cases[] = {
        {"m.example.org", "https://www.example.org/", "http://m.example.org"},
        {"", "httpbin.org", "http://httpbin.org"},
        {"", "", "https://duckduckgo.com/"},
    };
    for (const auto& c : cases) {
        Browser.Shown.clear();
        TRecordEditorForm* form = New();
        form->HintOverlay()->HideHint();
        form->Edit(QStringLiteral("MobiUrlEdit"))->setText(QString::fromUtf8(c.Mobile));
        form->Edit(QStringLiteral("UrlEdit"))->setText(QString::fromUtf8(c.Url));
        form->Edit(QStringLiteral("PassEdit"))->setText(QStringLiteral("pw"));
        form->BrowserRectangleClick();
        ASSERT_EQ(Browser.Shown.size(), 1u) << c.Url;
        EXPECT_EQ(Browser.Shown.front().Url, QString::fromUtf8(c.Opened));
        EXPECT_EQ(Browser.Shown.front().Pwd, QStringLiteral("pw"));
        EXPECT_TRUE(form->isVisible());
        delete form;
    }
}

// ---- row sets, navigation, pages ---------------------------------------------------------------------------

TEST_F(RecordEditorFormTest, TheExpandButtonSwapsTheRowSets)
{
    TRecordEditorForm* form = Edit(Sample.WithTel(QStringLiteral("555")));
    // HidePassRectangleClick masks the password. The expand button then swaps the credential rows
    // for the address rows, and a second click swaps them back.
    form->HidePassRectangleClick();
    EXPECT_FALSE(form->AddressRowsShown());
    EXPECT_TRUE(form->Row(QStringLiteral("PassRectangle"))->isVisibleTo(form));
    EXPECT_EQ(form->Edit(QStringLiteral("PassEdit"))->echoMode(), QLineEdit::Password);
    test::SaveScreenshot(form, QStringLiteral("destination-editor-credentials-masked"));
    form->UrlExpandButtonClick();
    EXPECT_TRUE(form->AddressRowsShown());
    EXPECT_FALSE(form->Row(QStringLiteral("PassRectangle"))->isVisibleTo(form));
    EXPECT_TRUE(form->Row(QStringLiteral("MobiUrlRectangle"))->isVisibleTo(form));
    test::SaveScreenshot(form, QStringLiteral("destination-editor-addresses"));
    form->UrlExpandButtonClick();
    EXPECT_FALSE(form->AddressRowsShown());
}

// Each load sets the hidden passcode and the automatic sign-in; the
// controls follow every change of either, also after the same value twice.
TEST_F(RecordEditorFormTest, ThePasscodesMaskAndTheAutoTileFollowEachChange)
{
    TRecordEditorForm* form = New();
    form->show();
    QLineEdit* pass = form->Edit(QStringLiteral("PassEdit"));
    // Repeating a value must still set the controls, so the second false and the second true are
    // checked too. The last value is true, so the click after the loop unmasks.
    for (const bool value : {false, false, true, true, false, true}) {
        form->SetHidePass(value);
        form->SetAutoLogin(value);
        EXPECT_EQ(pass->echoMode(), value ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(form->Tile(QStringLiteral("UpdPassEditRectangle"))->isVisible(), !value);
        EXPECT_EQ(form->Tile(QStringLiteral("AutoBtn"))->property("pressed").toBool(), value);
    }
    form->HidePassRectangleClick();
    EXPECT_EQ(pass->echoMode(), QLineEdit::Normal);
    delete form;
}

TEST_F(RecordEditorFormTest, PersonalAndCardsOpenTheirWindowsAndKeepThem)
{
    TRecordEditorForm* form = Edit(Sample);
    form->PersonalRectangleClick();
    form->CardsRectangleClick();
    EXPECT_EQ(Shown, (QStringList{"PersonalInfoEditorForm", "CardsForm"}));
    ASSERT_TRUE(PersonalInfoEditor);
    ASSERT_TRUE(CardsForm);
    TPersonalInfoEditorForm* personal = PersonalInfoEditor;
    // A second click reuses the window that is already there rather than making a new one.
    form->PersonalRectangleClick();
    EXPECT_EQ(PersonalInfoEditor.data(), personal);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(RecordEditorFormTest, TheContactPageSavesThroughTheEditorOrPutsItsValuesBack)
{
    int id = 0;
    TRecordEditorForm* form = Edit(Sample, &id);
    TRecordEditor1Form* page = form->ContactPage();
    form->Page2BtnClick();
    Flush();
    EXPECT_TRUE(page->isVisible());
    page->Field(QStringLiteral("FirstNameEdit"))->setText(QStringLiteral("Ann"));
    page->Field(QStringLiteral("CityEdit"))->setText(QStringLiteral("Oslo"));
    page->CommentMemo()->setPlainText(QStringLiteral("a note"));
    test::SaveScreenshot(page, QStringLiteral("destination-editor-contact-page"));
    // No puts back the values the page had, so the first name is empty again and nothing is
    // written.
    Answers = {7};
    page->TopBGImageClick();
    Flush();
    EXPECT_EQ(Questions, QStringList{"Save Changes in Personal Information?"});
    EXPECT_TRUE(page->Field(QStringLiteral("FirstNameEdit"))->text().isEmpty());
    EXPECT_FALSE(Updated(id));

    form->Page2BtnClick();
    Flush();
    page->Field(QStringLiteral("FirstNameEdit"))->setText(QStringLiteral("Ann"));
    page->CommentMemo()->setPlainText(QStringLiteral("a note"));
    // Yes saves through the editor: the comment goes to RECORDS.COMMENT and the first name into
    // the stored script.
    Answers = {6};
    page->TopBGImageClick();
    Flush();
    EXPECT_TRUE(Updated(id));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COMMENT FROM RECORDS")), QStringList{"a note"});
    TScriptParser p;
    p.ParseOperationsText(StoredScript(id));
    EXPECT_EQ(p.ServiceInfo()->GetFirstName(), QStringLiteral("Ann"));
}

TEST_F(RecordEditorFormTest, TheSecondaryPageEditsCopiesAndHandsThemBackOnlyWhenKept)
{
    TRecordEditorForm* form = Edit(Sample.WithUrl2(QStringLiteral("https://second.example.org/")));
    for (int result : {mrCancel, mrOk}) {
        // For both results the page shows both addresses and the user name, and the second address
        // is changed. Only mrOk copies the change back into the editor.
        OnModal = [result](QDialog* dialog) {
            auto* page = qobject_cast<TRecordEditor2*>(dialog);
            EXPECT_EQ(page->UrlEdit(1)->text(), QStringLiteral("https://mail.example.org/"));
            EXPECT_EQ(page->UrlEdit(2)->text(), QStringLiteral("https://second.example.org/"));
            EXPECT_EQ(page->LoginEdit(1)->text(), QStringLiteral("sam"));
            page->UrlEdit(2)->setText(QStringLiteral("https://changed.example.org/"));
            page->OkClick(2);
            page->show();
            Flush();
            test::SaveScreenshot(page, QStringLiteral("destination-editor-secondary-page"));
            return result;
        };
        form->SecondUrlBtnClick();
        EXPECT_EQ(form->Edit(QStringLiteral("SecondUrlEdit"))->text(),
                  result == mrOk ? QStringLiteral("https://changed.example.org/")
                                 : QStringLiteral("https://second.example.org/"));
    }
    OnModal = {};
    EXPECT_TRUE(form->isVisible());
}

TEST_F(RecordEditorFormTest, ADefaultDestinationLocksItsNameAndAddress)
{
    // Without the default flag, the same kind of destination stays editable.
    TRecordEditorForm* form = Edit(TDest(QStringLiteral("Welcome"), 0, 1, im33New, QStringLiteral("https://w.org/")));
    EXPECT_FALSE(form->IsProtected());
    delete form;
    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    // the default flag of the destination being loaded counts, not the box's last state
    TDest d(QStringLiteral("Welcome"), 0, 1, im33New, QStringLiteral("https://w.org/"));
    const int id = Add(d);
    TPathRecord p;
    p.Id = id;
    p.Name = d.Name;
    p.Command = ScriptOf(d);
    p.Pos = 1;
    // With IsDefault on the loaded record, the name and address become read-only and the password
    // mask button is hidden.
    p.IsDefault = true;
    Model::CurrentPath() = p;
    auto* locked = new TRecordEditorForm;
    locked->SetEditMode(emEdit);
    ASSERT_TRUE(locked->ParseScript());
    locked->show();
    Flush();
    EXPECT_TRUE(locked->IsProtected());
    EXPECT_TRUE(locked->Edit(QStringLiteral("NameEdit"))->isReadOnly());
    EXPECT_TRUE(locked->Edit(QStringLiteral("UrlEdit"))->isReadOnly());
    EXPECT_FALSE(locked->Button(QStringLiteral("HidePassRectangle"))->isVisible());
}

TEST_F(RecordEditorFormTest, RenewalHandsTheNewPasswordOverAndKeepsThePreviousOne)
{
    int id = 0;
    TRecordEditorForm* form = Edit(Sample, &id);
    // The renewal window shows the current password and gets a new one. OK takes the new one over.
    for (int result : {mrCancel, mrOk}) {
        OnModal = [result](QDialog* dialog) {
            auto* renewal = qobject_cast<TPasscodeForm*>(dialog);
            EXPECT_EQ(renewal->PassEdit()->text(), QStringLiteral("Secret-1"));
            renewal->SuggestedEdit()->setText(QStringLiteral("Renewed-2"));
            return result;
        };
        form->UpdPassRectangleClick();
    }
    OnModal = {};
    EXPECT_EQ(Shown, (QStringList{"PasscodeForm", "PasscodeForm"}));
    EXPECT_EQ(form->Edit(QStringLiteral("PassEdit"))->text(), QStringLiteral("Renewed-2"));
    // The password replaced by the renewal is kept as LastPwd of the original record.
    EXPECT_EQ(form->OriginalRecord().LastPwd, QStringLiteral("Secret-1"));
    // the renewal is saved at once, the previous password kept switched off
    EXPECT_EQ(StoredStep(id, "PASSWORD"), QStringLiteral("Renewed-2"));
    TScriptParser p;
    p.ParseOperationsText(StoredScript(id));
    // The previous password is reached with the flag false, as a second PASSWORD step.
    const TOperation* previous = p.GetFirstOperationByName(QStringLiteral("PASSWORD"), false);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->GetValue(), QStringLiteral("Secret-1"));
    EXPECT_FALSE(form->WasChanges());
}

TEST_F(RecordEditorFormTest, TheChallengeModePickerSetsTheModeOnlyWhenChosen)
{
    TRecordEditorForm* form = Edit(Sample);
    for (int result : {mrCancel, mrOk}) {
        OnModal = [result](QDialog* dialog) {
            // Cancel keeps the loaded mode, shown as 3x3 for Sample. OK sets imDef, shown as None,
            // and leaves a pending change.
            qobject_cast<TIqueModeForm*>(dialog)->SetMode(imDef);
            return result;
        };
        form->IqueModeRectangleClick();
        EXPECT_EQ(form->IqueModeLabel()->text(), result == mrOk ? QStringLiteral("None") : QStringLiteral("3x3"));
    }
    OnModal = {};
    EXPECT_EQ(form->Fields().IqueModeTag, int(imDef));
    EXPECT_TRUE(form->WasChanges());
}

TEST_F(RecordEditorFormTest, TheEditorTakesThePlaceAndSizeOfTheWindowBeforeIt)
{
    auto* before = new TBaseForm(nullptr, QStringLiteral("BeforeForm"));
    before->resize(480, 820);
    before->move(40, 30);
    before->show();
    Flush();
    TRecordEditorForm* form = Edit(Sample); // its contact page is made after it, never shown
    // The editor copies the size and place of the window shown before it, and its contact page
    // gets that size once it is shown.
    EXPECT_EQ(form->size(), before->size());
    EXPECT_EQ(form->pos(), before->pos());
    form->Page2BtnClick();
    Flush();
    EXPECT_EQ(form->ContactPage()->size(), before->size());
}

TEST_F(RecordEditorFormTest, ScreenshotsOfTheEditor)
{
    TRecordEditorForm* form = Edit(Sample.WithTel(QStringLiteral("+1 555 0100")));
    // The login type and automatic sign-in are set before the picture is taken.
    form->SetUserEmailState(ltEmail);
    form->SetAutoLogin(true);
    test::SaveScreenshot(form, QStringLiteral("destination-editor-credentials"));
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

// The field as drawn, beside a plain line edit of the same look showing the
// text from its start.
QImage Drawn(QLineEdit* field) { return field->grab().toImage(); }
QImage DrawnFromTheStart(QLineEdit* field)
{
    // Builds a plain line edit with the field's frame, font, style sheet, size and text, scrolled
    // to the start. ensurePolished applies the style before grabbing, so the two images match only
    // when the field shows its text from the first character.
    QLineEdit plain;
    plain.setFrame(field->hasFrame());
    plain.setFont(field->font());
    plain.setStyleSheet(field->styleSheet());
    plain.setText(field->text());
    plain.setFixedSize(field->size());
    plain.setCursorPosition(0);
    plain.ensurePolished();
    return plain.grab().toImage();
}

} // namespace

// A saved address longer than its field shows its start ("http://..."),
// when the editor opens, when it is opened again and after the field was
// left: the end stays reachable by typing in it.
TEST_F(RecordEditorFormTest, AnAddressLongerThanItsFieldShowsItsStart)
{
    const QString address = QStringLiteral("http://127.0.0.1:8765/login.html?return=%2Faccount%2Fsettings%2Fsecurity");
    // Opens two separate destinations with different names and positions; the second shows that a
    // later opening starts at the beginning too.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
        TRecordEditorForm* form = Edit(TDest(QStringLiteral("Local%1").arg(opening), 0, 3 + opening, imDef, address));
        QLineEdit* url = form->Edit(QStringLiteral("UrlEdit"));
        ASSERT_EQ(url->text(), address);
        EXPECT_EQ(url->cursorPosition(), 0);
        const QImage start = DrawnFromTheStart(url);
        EXPECT_EQ(Drawn(url), start);

        // typed at the end, the field follows the caret; left, it shows the start again
        FocusRowEdit(form, url);
        // Typing at the end scrolls the field, so its picture differs from the start; moving the
        // focus away puts the caret back at 0.
        url->end(false);
        url->insert(QStringLiteral("x"));
        Flush();
        EXPECT_NE(Drawn(url), DrawnFromTheStart(url));
        form->Edit(QStringLiteral("UserNameEdit"))->setFocus(Qt::TabFocusReason);
        Flush();
        EXPECT_EQ(url->cursorPosition(), 0);
        EXPECT_EQ(Drawn(url), DrawnFromTheStart(url));
        if (opening == 0) {
            // The screenshot is taken on the first opening only, and an empty return value fails
            // the test.
            EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("RecordEditorForm_long_address")).isEmpty());
        }
        delete form;
    }
}

} // namespace qm::test
