/*
 * Drives the card editor window through the fixture: Open shows it for a new card (id -1) or a
 * stored row, the tests type into its fields, and then leave through nav-left, Delete, Cancel or a
 * Zing. Questions are answered from the scripted Answers, and the window's result code is then
 * checked: 1 after a save, a delete or a new card left without a label; 2 when No is answered or
 * on Cancel; 8 after a value is typed. The tests then read back the stored row and count the sync
 * parts written once the vault is marked exported. The last tests check the byte bound on the
 * notes, the character bound on the one-line fields and the hint bubble shown when a paste is cut.
 */
#include "CardWindowsFixture.h"
#include "FieldInput.h"
#include "TrickyNotes.h"
#include "core/cipher/TextCipher.h"
#include "core/sync/SyncLimits.h"
#include "core/ui/TopBar.h"
#include "records/cards/FieldRows.h"

#include <QLabel>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

using namespace qm;

namespace {

class CardInfoEditorTest : public test::TCardWindowsTest {
protected:
    // The id is set on the window's state before it is shown and flushed, so a stored card's
    // fields are already on screen when Open returns.
    TCardInfoEditor* Open(int id = -1)
    {
        auto* form = new TCardInfoEditor;
        form->State().Card().Id = id;
        form->show();
        Flush();
        return form;
    }
    void Label(TCardInfoEditor* form, const QString& text)
    {
        form->CardNameEdit()->setFocus(); // clears the design caption
        // The field is emptied first so the label holds only the typed text.
        form->CardNameEdit()->clear();
        Type(form->CardNameEdit(), text);
    }
};

TEST_F(CardInfoEditorTest, ANewCardWithoutALabelClosesWithOneAndStoresNothing)
{
    TCardInfoEditor* form = Open();
    // A new card shows the default caption, which does not count as a label. Leaving asks nothing
    // and stores no row, even though Issued was typed.
    EXPECT_EQ(form->CardNameEdit()->text(), QStringLiteral("ID and Credit Cards"));
    Type(form->Edit(TCardInfoEditor::ceIssued), QStringLiteral("Bank"));
    form->NavLeftLayoutClick();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(CardCount(), 0);
}

TEST_F(CardInfoEditorTest, SavingANewCardInsertsEveryFieldAtPositionZero)
{
    // Marked as exported first, because the save is expected to write exactly one sync part.
    MarkExported();
    TCardInfoEditor* form = Open();
    Label(form, QStringLiteral("Travel"));
    Type(form->Edit(TCardInfoEditor::ceIssued), QStringLiteral("Bank"));
    Type(form->Edit(TCardInfoEditor::ceNo), QStringLiteral("12345678"));
    // The number is shown grouped, with a blank after each full group of four, but only its digits
    // are stored.
    EXPECT_EQ(form->Edit(TCardInfoEditor::ceNo)->text(), QStringLiteral("1234 5678 "));
    // The typed "122" gets the automatic slash, and the value is stored as shown, "12/2".
    Type(form->Edit(TCardInfoEditor::ceExp), QStringLiteral("122"));
    EXPECT_EQ(form->Edit(TCardInfoEditor::ceExp)->text(), QStringLiteral("12/2"));
    form->CommentMemo()->setPlainText(QStringLiteral("line one\nline two"));
    EXPECT_FALSE(form->CommentLabel()->isVisible());
    test::SaveScreenshot(form, QStringLiteral("card-info-editor"));
    // A single Yes for the one save question.
    Answers = {6};
    form->NavLeftLayoutClick();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Save Changes in Card Information?")});
    EXPECT_EQ(form->result(), 1);
    ASSERT_EQ(CardCount(), 1);
    const TCardRecords c = Card(1);
    EXPECT_EQ(c.CardName, QStringLiteral("Travel"));
    EXPECT_EQ(c.No, QStringLiteral("12345678"));
    EXPECT_EQ(c.ExpDate, QStringLiteral("12/2"));
    EXPECT_EQ(c.Note, QStringLiteral("line one\nline two"));
    // A new card is stored at position 0 with a 32-character identity.
    EXPECT_EQ(c.Pos, 0);
    EXPECT_EQ(c.UnickID.size(), 32);
    EXPECT_EQ(SyncParts().size(), 1);
}

TEST_F(CardInfoEditorTest, AnsweringNoClosesWithTwoAndKeepsTheRow)
{
    const int id = AddCard(QStringLiteral("Bank"));
    // The label is overwritten with an encrypted "Mine" so the test can see the editor decrypt the
    // label it loads.
    Db().Exec(QStringLiteral("UPDATE CARDS SET CARDNAME = :L"), {{QStringLiteral("L"), EncryptText(QStringLiteral("Mine"))}});
    TCardInfoEditor* form = Open(id);
    EXPECT_EQ(form->CardNameEdit()->text(), QStringLiteral("Mine"));
    EXPECT_EQ(form->Edit(TCardInfoEditor::ceNo)->text(), QStringLiteral("4111 1111 1111 1111"));
    Type(form->Edit(TCardInfoEditor::ceIssued), QStringLiteral(" more"));
    // Answers is empty, so the question gets No (7): the edit is dropped and the window closes
    // with 2.
    form->NavLeftLayoutClick();
    EXPECT_EQ(form->result(), 2);
    EXPECT_EQ(Card(id).Issued, QStringLiteral("Bank"));
}

TEST_F(CardInfoEditorTest, AnUpdateKeepsTheIdentity)
{
    const int id = AddCard(QStringLiteral("Bank"));
    // The identity is read before the edit so the update can be compared against it.
    const QString identity = Card(id).UnickID;
    TCardInfoEditor* form = Open(id);
    Label(form, QStringLiteral("Label"));
    Answers = {6};
    form->NavLeftLayoutClick();
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(Card(id).CardName, QStringLiteral("Label"));
    EXPECT_EQ(Card(id).UnickID, identity);
}

TEST_F(CardInfoEditorTest, DeleteTable)
{
    // a card never stored closes with 2 and asks nothing
    TCardInfoEditor* fresh = Open();
    // Nothing is stored yet, so Delete closes with 2 without asking.
    fresh->DeleteBtnClick();
    EXPECT_EQ(fresh->result(), 2);
    EXPECT_TRUE(Questions.isEmpty());

    const int id = AddCard(QStringLiteral("Gone Bank"));
    // Marked as exported, yet a deletion writes no sync part.
    MarkExported();
    TCardInfoEditor* form = Open(id);
    Answers = {6};
    form->DeleteBtnClick();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Delete \"Gone Bank\"?")});
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(CardCount(), 0);
    EXPECT_TRUE(SyncParts().isEmpty()); // a deletion writes no sync part
}

TEST_F(CardInfoEditorTest, ARefusedSaveShowsTheErrorAndStaysOpen)
{
    MarkExported();
    TCardInfoEditor* form = Open();
    // Writes are refused only after Open, so the window loads normally and only the save fails.
    RefuseCardWrites();
    Label(form, QStringLiteral("Travel"));
    Answers = {6};
    form->NavLeftLayoutClick();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CardNameEdit()->text(), QStringLiteral("Travel"));
    EXPECT_TRUE(form->State().WasChanges()); // the old snapshot stays
    EXPECT_TRUE(SyncParts().isEmpty());
}

TEST_F(CardInfoEditorTest, TypingAValueClosesWithEightAfterOfferingToSave)
{
    const int id = AddCard(QStringLiteral("Bank"));
    TCardInfoEditor* form = Open(id);
    EXPECT_FALSE(form->Row(TCardInfoEditor::ceCVV)->ZingIcon()->isVisible()); // icons stay hidden here
    // The field icons appear only once ZING mode is switched on.
    form->ZINGModeOn(true);
    EXPECT_TRUE(form->Row(TCardInfoEditor::ceCVV)->ZingIcon()->isVisible());
    // An empty value types nothing. "123" reaches the recording keystroke service, and the window
    // closes with 8.
    form->Zing(QString());
    EXPECT_TRUE(Typed.isEmpty());
    form->Zing(QStringLiteral("123"));
    EXPECT_EQ(Typed, QStringList{QStringLiteral("123")});
    EXPECT_EQ(form->result(), 8);
}

TEST_F(CardInfoEditorTest, CancelClosesWithTwoWithoutAQuestion)
{
    TCardInfoEditor* form = Open();
    Label(form, QStringLiteral("Unsaved"));
    // Cancel drops the unsaved label, asks nothing and stores no row.
    form->AllCancelBtnClick();
    EXPECT_EQ(form->result(), 2);
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(CardCount(), 0);
}

} // namespace

// The notes are stored encrypted, about four thirds of their UTF-8 bytes:
// they take no more than keeps the stored text within what a merge takes
// (786,424 bytes for 1,048,576 stored), a paste beyond is cut there and the
// window says so, and a long paste keeps the window responsive (its lines
// break anywhere). The card so saved goes whole into the sync part.
TEST_F(CardInfoEditorTest, TheNotesTakeWhatEveryDeviceTakesOfACardAndSayWhenTheyCut)
{
    const qint64 limit = LongestTextEncryptedWithin(SyncLimits::MaxTextBytes);
    ASSERT_EQ(limit, 786424);
    // The bound is tight: encrypting exactly limit bytes fills MaxTextBytes, so any longer note
    // would not fit.
    ASSERT_EQ(EncryptedTextLength(limit), SyncLimits::MaxTextBytes);
    const QString note = QStringLiteral("A note holds at most 786,424 bytes of text: what went beyond was left out");
    MarkExported();
    TCardInfoEditor* form = Open();
    Label(form, QStringLiteral("Travel"));
    ASSERT_EQ(form->CommentMemo()->MaxBytes(), limit);
    // 'n' takes one UTF-8 byte, so the number of characters kept equals the byte limit.
    test::Paste(form->CommentMemo(), QString(SyncLimits::MaxTextBytes, QLatin1Char('n')));
    EXPECT_EQ(form->CommentMemo()->toPlainText().size(), limit);
    // Lines break anywhere, so one long unbroken paste is not laid out as a single line.
    EXPECT_EQ(form->CommentMemo()->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(test::BubbleText(form), note);
    test::SaveScreenshot(form, QStringLiteral("card-info-editor-notes-full"));

    Answers = {6};
    form->NavLeftLayoutClick();
    ASSERT_EQ(CardCount(), 1);
    EXPECT_EQ(Card(1).Note, QString(limit, QLatin1Char('n')));
    // The main table stores the encrypted note at exactly MaxTextBytes.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT length(Note) FROM CARDS")).toLongLong(), SyncLimits::MaxTextBytes);
    ASSERT_EQ(SyncParts().size(), 1);
    TSqliteConnection part;
    // The sync part is opened read-only. The CAST to BLOB makes length() count bytes, not
    // characters.
    part.Open(SyncFolder() + QLatin1Char('/') + SyncParts().first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    EXPECT_EQ(part.QueryValue(QStringLiteral("SELECT length(CAST(NOTE AS BLOB)) FROM CARDS")).toLongLong(),
              SyncLimits::MaxTextBytes);
}

// The notes are stored as they were pasted or typed, byte for byte: in
// the vault and in the sync part that sends the card; loaded again, they
// show the same and leaving asks nothing.
TEST_F(CardInfoEditorTest, TheNotesAreStoredAsPastedOrTypedByteForByte)
{
    // Sends one KeyPress carrying the given text, as a keyboard would, to the memo.
    const auto key = [](QWidget* memo, Qt::Key k, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
        QCoreApplication::sendEvent(memo, &press);
    };
    struct TCase {
        std::string name;
        QString note;
        std::function<void(QWidget*)> input;
    };
    std::vector<TCase> cases;
    // Each tricky note becomes a paste case; a typed case is added after them.
    for (const test::TTrickyNote& n : test::TrickyNotes()) {
        const QString text = n.Text;
        cases.push_back({std::string("pasted: ") + n.Name, text, [text](QWidget* memo) { test::Paste(memo, text); }});
    }
    cases.push_back({"typed: a no-break space, a tab and line breaks", QStringLiteral("a\u00A0\t\n\nb"),
                     [key](QWidget* memo) {
                         key(memo, Qt::Key_A, QStringLiteral("a"));
                         // The Space key carrying a no-break space must leave U+00A0 in the note,
                         // not a plain blank.
                         key(memo, Qt::Key_Space, QString(QChar(0x00A0)));
                         key(memo, Qt::Key_Tab, QStringLiteral("\t"));
                         // Return sends "\r", and Shift+Return also breaks the line; the expected
                         // note holds "\n\n".
                         key(memo, Qt::Key_Return, QStringLiteral("\r"));
                         key(memo, Qt::Key_Return, QStringLiteral("\r"), Qt::ShiftModifier);
                         key(memo, Qt::Key_B, QStringLiteral("b"));
                     }});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no card rows and no sync part files, so SELECT ID finds only this
        // card and exactly one part is expected.
        Db().Exec(QStringLiteral("DELETE FROM CARDS"));
        for (const QString& part : SyncParts())
            QFile::remove(SyncFolder() + QLatin1Char('/') + part);
        MarkExported();
        TCardInfoEditor* form = Open();
        Label(form, QStringLiteral("Travel"));
        form->CommentMemo()->setFocus();
        c.input(form->CommentMemo());
        EXPECT_EQ(form->CommentMemo()->Note(), c.note);
        // Cleared so that only this case's questions are compared.
        Questions.clear();
        Answers = {6};
        form->NavLeftLayoutClick();
        EXPECT_EQ(Questions, QStringList{QStringLiteral("Save Changes in Card Information?")});
        const int id = Db().QueryValue(QStringLiteral("SELECT ID FROM CARDS")).toInt();
        // Compared as UTF-8 bytes, the form in which the note is stored.
        EXPECT_EQ(Card(id).Note.toUtf8(), c.note.toUtf8());
        EXPECT_EQ(DecryptText(Db().QueryValue(QStringLiteral("SELECT Note FROM CARDS")).toString()).toUtf8(),
                  c.note.toUtf8());
        const QStringList parts = SyncParts();
        EXPECT_EQ(parts.size(), 1);
        // The part is opened only if one exists; a missing part has already failed the count
        // above.
        if (!parts.isEmpty()) {
            TSqliteConnection part;
            part.Open(SyncFolder() + QLatin1Char('/') + parts.first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
            EXPECT_EQ(DecryptText(part.QueryValue(QStringLiteral("SELECT NOTE FROM CARDS")).toString()).toUtf8(),
                      c.note.toUtf8());
        }
        // Deleted and flushed so the next Open reads the card back from the vault.
        delete form;
        Flush();

        // loaded from the vault
        form = Open(id);
        EXPECT_EQ(form->CommentMemo()->Note(), c.note);
        Questions.clear();
        // An unchanged reloaded card must ask nothing; a question here would mean the loaded note
        // differs from its snapshot.
        form->NavLeftLayoutClick();
        EXPECT_TRUE(Questions.isEmpty()) << Questions.join(QLatin1Char('\n')).toStdString();
        delete form;
        Flush();
    }
}

// The card's one-line fields and its label hold what every field of the
// editors holds, and say so when a paste is cut there.
TEST_F(CardInfoEditorTest, TheFieldsAndTheLabelAreBoundedAndSayWhenTheyCut)
{
    const QString word = QStringLiteral("A field holds at most 32,767 characters: what went beyond was left out");
    TCardInfoEditor* form = Open();
    for (QLineEdit* edit : {form->CardNameEdit(), form->Edit(TCardInfoEditor::ceIssued), form->Edit(TCardInfoEditor::ceName)}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        // The clock is moved past the hint hold so the previous field's bubble is gone before the
        // next paste.
        Clock.Advance(TBaseForm::BaseHintHoldMs + 200);
        Flush();
        edit->clear();
        // 40000 euro signs, each one UTF-16 unit, are cut to 32767 characters.
        test::Paste(edit, QString(40000, QChar(0x20AC)));
        EXPECT_EQ(edit->text().size(), 32767);
        EXPECT_EQ(test::BubbleText(form), word);
    }
    // the number's own bound says nothing
    Clock.Advance(TBaseForm::BaseHintHoldMs + 200);
    Flush();
    // The CVV field cuts the paste to its own shorter length, with no bubble.
    test::Paste(form->Edit(TCardInfoEditor::ceCVV), QStringLiteral("12345678"));
    EXPECT_EQ(test::BubbleText(form), QString());
}
