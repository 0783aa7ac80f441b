// The destination editor's contact page: its change kept through a lock,
// and its note (and every field) bounded where it is typed at what every
// other device takes.
#include "EditorFixture.h"
#include "FieldInput.h"
#include "Screenshot.h"
#include "TrickyNotes.h"
#include "core/sync/SyncLimits.h"
#include "core/ui/NoteEdit.h"
#include "core/ui/WindowsAside.h"
#include "records/editor/EditorWidgets.h"
#include "records/editor/RecordEditor1Form.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

namespace qm::test {
namespace {

const QString kPageQuestion = QStringLiteral("Save Changes in Personal Information?");
const QString kNoteFull = QStringLiteral("A note holds at most 1,048,576 bytes of text: what went beyond was left out");
const QString kFieldFull = QStringLiteral("A field holds at most 32,767 characters: what went beyond was left out");

class ContactPageTest : public TEditorTest {
protected:
    // The editor over the sample destination, its contact page shown.
    TRecordEditor1Form* OpenPage(int* id = nullptr, const QString& storedNote = {})
    {
        const int rowId = Add(Sample);
        if (id)
            *id = rowId;
        Db().Exec(QStringLiteral("UPDATE RECORDS SET COMMENT = :C WHERE ID = :ID"),
                  {{QStringLiteral("C"), storedNote}, {QStringLiteral("ID"), rowId}});
        TPathRecord p;
        p.Id = rowId;
        p.Name = Sample.Name;
        p.Command = ScriptOf(Sample);
        p.Comment = storedNote;
        p.Pos = Sample.Pos;
        p.GroupID = Sample.Group;
        p.IsManual = true;
        Model::CurrentPath() = p;
        Editor = new TRecordEditorForm;
        Editor->SetEditMode(emEdit);
        EXPECT_TRUE(Editor->ParseScript());
        Editor->show();
        Flush();
        Editor->Page2BtnClick();
        Flush();
        return Editor->ContactPage();
    }
    static void TypeKey(QWidget* field, Qt::Key key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &press);
    }
    static void TypeKey(QWidget* field, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(field, &press);
    }
    static qint64 Bytes(const QString& text) { return text.toUtf8().size(); }
    // The note's bytes as SQLite holds them: of the row with the id, or of
    // the only row.
    static QByteArray StoredNote(TSqliteConnection& db, int id = -1)
    {
        TSqliteStatement st = db.Prepare(id < 0 ? QStringLiteral("SELECT CAST(COMMENT AS BLOB) FROM RECORDS")
                                                : QStringLiteral("SELECT CAST(COMMENT AS BLOB) FROM RECORDS WHERE ID = :ID"));
        if (id >= 0)
            st.BindInt(QStringLiteral("ID"), id);
        return st.Next() ? st.Blob(0) : QByteArray();
    }
    // The sync parts written so far are taken away.
    void ClearParts()
    {
        for (const QString& part : SyncParts())
            QFile::remove(SyncFolder() + QLatin1Char('/') + part);
    }
    // Lets the window's hint bubble run out.
    void ClearBubble()
    {
        Clock.Advance(TBaseForm::BaseHintHoldMs + 200);
        Flush();
    }

    TRecordEditorForm* Editor = nullptr;
};

} // namespace

// A lock hides every window and shows them again: the page stays changed,
// leaving it asks its question, and No puts back the values the editor
// showed it with, not those of the lock.
TEST_F(ContactPageTest, TheChangeOfThePageOutlastsALock)
{
    const struct {
        const char* name;
        int answer;
        bool saved;
    } cases[] = {{"No", 7, false}, {"Yes", 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        int id = 0;
        TRecordEditor1Form* page = OpenPage(&id);
        ASSERT_TRUE(page->isVisible());
        page->Field(QStringLiteral("FirstNameEdit"))->setText(QStringLiteral("Ann"));
        page->CommentMemo()->SetNote(QStringLiteral("before the lock"));

        TWindowsAside lock;
        lock.Take(page, {});
        Flush();
        EXPECT_FALSE(page->isVisible());
        lock.Return();
        Flush();
        ASSERT_TRUE(page->isVisible());
        EXPECT_TRUE(page->WasChanges());
        page->CommentMemo()->SetNote(QStringLiteral("after the lock"));

        Questions.clear();
        Answers = {c.answer};
        page->TopBGImageClick();
        Flush();
        EXPECT_EQ(Questions, QStringList{kPageQuestion});
        EXPECT_EQ(Updated(id), c.saved);
        if (c.saved) {
            EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COMMENT FROM RECORDS")), QStringList{"after the lock"});
        } else {
            EXPECT_TRUE(page->Field(QStringLiteral("FirstNameEdit"))->text().isEmpty());
            EXPECT_TRUE(page->CommentMemo()->toPlainText().isEmpty());
        }
        // shown again by the editor, the page starts from what it holds
        Editor->Page2BtnClick();
        Flush();
        EXPECT_FALSE(page->WasChanges());
        delete Editor;
        Flush();
    }
}

TEST_F(ContactPageTest, AnUnchangedPageThroughALockLeavesWithoutAQuestion)
{
    TRecordEditor1Form* page = OpenPage();
    TWindowsAside lock;
    lock.Take(page, {});
    lock.Return();
    Flush();
    page->TopBGImageClick();
    Flush();
    EXPECT_TRUE(Questions.isEmpty()) << Questions.join(QLatin1Char('\n')).toStdString();
}

// What the note takes is counted in bytes of UTF-8, as a merge counts it:
// a paste at the limit goes in whole, one beyond it is cut at the limit
// (never inside a letter), and a key on a full note is refused; each cut
// says so.
TEST_F(ContactPageTest, TheNoteTakesWhatEveryDeviceTakesAndSaysWhenItCuts)
{
    const qint64 limit = SyncLimits::MaxTextBytes;
    const QString euro(1, QChar(0x20AC));                              // three bytes
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);          // four bytes, two UTF-16 units
    const struct {
        const char* name;
        QString before; // in the note, the caret at its end
        QString pasted;
        qint64 bytes;   // of the note after the paste
        bool cut;
    } cases[] = {
        {"a paste at the limit", {}, QString(limit, QLatin1Char('a')), limit, false},
        {"three-byte letters up to the limit", QStringLiteral("a"), euro.repeated(limit / 3), limit, false},
        {"a paste of 1.2 MB", QStringLiteral("note: "), QString(1200000, QLatin1Char('b')), limit, true},
        {"a three-byte letter that would cross the limit", QString(limit - 2, QLatin1Char('c')), euro, limit - 2, true},
        {"a four-byte letter cut whole", QString(limit - 5, QLatin1Char('d')), smile + smile, limit - 1, true},
        {"lines of a paste, each line break as it came", QStringLiteral("x"), QStringLiteral("one\ntwo\r\nthree"), 15,
         false},
    };
    TRecordEditor1Form* page = OpenPage();
    TNoteEdit* note = page->CommentMemo();
    ASSERT_EQ(note->MaxBytes(), limit);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBubble();
        note->SetNote(c.before);
        note->moveCursor(QTextCursor::End);
        Paste(note, c.pasted);
        const QString stored = note->Note();
        EXPECT_EQ(Bytes(stored), c.bytes);
        EXPECT_TRUE(stored.startsWith(c.before));
        EXPECT_FALSE(stored.isEmpty() || stored.back().isHighSurrogate());
        EXPECT_EQ(BubbleText(page), c.cut ? kNoteFull : QString());
    }

    // A full note takes no key; it takes keys again once shortened.
    note->SetNote(QString(limit, QLatin1Char('e')));
    note->moveCursor(QTextCursor::End);
    ClearBubble();
    TypeKey(note, Qt::Key_F, QStringLiteral("f"));
    TypeKey(note, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(Bytes(note->toPlainText()), limit);
    EXPECT_EQ(BubbleText(page), kNoteFull);
    test::SaveScreenshot(page, QStringLiteral("destination-editor-contact-page-note-full"));
    TypeKey(note, Qt::Key_Backspace, {});
    TypeKey(note, Qt::Key_F, QStringLiteral("f"));
    EXPECT_EQ(Bytes(note->toPlainText()), limit);
    EXPECT_TRUE(note->toPlainText().endsWith(QLatin1String("ef")));
    // replacing a selection counts what it takes away
    note->selectAll();
    Paste(note, QString(limit, QLatin1Char('g')));
    EXPECT_EQ(note->toPlainText(), QString(limit, QLatin1Char('g')));
}

// A note at the limit is stored by the editor and written whole into the
// sync part; a stored note already over it (a vault made by hand) is shown
// whole but grows no further.
TEST_F(ContactPageTest, ANoteAtTheLimitIsStoredAndSentAndAStoredLongerOneGrowsNoFurther)
{
    MarkExported();
    const qint64 limit = SyncLimits::MaxTextBytes;
    int id = 0;
    TRecordEditor1Form* page = OpenPage(&id);
    Paste(page->CommentMemo(), QString(limit + 10, QLatin1Char('h')));
    Answers = {6};
    page->TopBGImageClick();
    Flush();
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT length(CAST(COMMENT AS BLOB)) FROM RECORDS WHERE ID = :ID"),
                              {{QStringLiteral("ID"), id}})
                  .toLongLong(),
              limit);
    ASSERT_EQ(SyncParts().size(), 1);
    {
        TSqliteConnection part;
        part.Open(SyncFolder() + QLatin1Char('/') + SyncParts().first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(part.QueryValue(QStringLiteral("SELECT length(CAST(COMMENT AS BLOB)) FROM RECORDS")).toLongLong(), limit);
    }
    delete Editor;
    Flush();

    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    const QString longer(limit + 100, QLatin1Char('i'));
    page = OpenPage(nullptr, longer);
    EXPECT_EQ(page->CommentMemo()->toPlainText(), longer);
    page->CommentMemo()->moveCursor(QTextCursor::End);
    TypeKey(page->CommentMemo(), Qt::Key_J, QStringLiteral("j"));
    Paste(page->CommentMemo(), QStringLiteral("more"));
    EXPECT_EQ(page->CommentMemo()->toPlainText(), longer);
    EXPECT_EQ(BubbleText(page), kNoteFull);
    TypeKey(page->CommentMemo(), Qt::Key_Backspace, {});
    EXPECT_EQ(page->CommentMemo()->toPlainText().size(), longer.size() - 1);
}

// The note is stored as it was pasted or typed, byte for byte: into the
// vault and into the sync part that sends it; loaded again, it shows the
// same and leaving it asks nothing.
TEST_F(ContactPageTest, TheNoteIsStoredAsPastedOrTypedByteForByte)
{
    struct TCase {
        std::string name;
        QString note;
        std::function<void(QWidget*)> input;
    };
    std::vector<TCase> cases;
    for (const TTrickyNote& n : TrickyNotes()) {
        const QString text = n.Text;
        cases.push_back({std::string("pasted: ") + n.Name, text, [text](QWidget* note) { Paste(note, text); }});
    }
    cases.push_back({"typed: a no-break space, a tab and line breaks (Return, Shift+Return, Enter)",
                     QStringLiteral("a\u00A0\t\n\n\nb"), [](QWidget* note) {
                         TypeKey(note, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
                         TypeKey(note, Qt::Key_Space, QString(QChar(0x00A0)), Qt::NoModifier);
                         TypeKey(note, Qt::Key_Tab, QStringLiteral("\t"), Qt::NoModifier);
                         TypeKey(note, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
                         TypeKey(note, Qt::Key_Return, QStringLiteral("\r"), Qt::ShiftModifier);
                         TypeKey(note, Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier);
                         TypeKey(note, Qt::Key_B, QStringLiteral("b"), Qt::NoModifier);
                     }});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        ClearParts();
        MarkExported();
        int id = 0;
        TRecordEditor1Form* page = OpenPage(&id);
        page->CommentMemo()->setFocus();
        c.input(page->CommentMemo());
        EXPECT_EQ(page->CommentMemo()->Note(), c.note);
        Questions.clear();
        Answers = {6};
        page->TopBGImageClick();
        Flush();
        EXPECT_EQ(Questions, QStringList{kPageQuestion});
        const QByteArray stored = StoredNote(Db(), id);
        EXPECT_EQ(stored, c.note.toUtf8());
        const QStringList parts = SyncParts();
        EXPECT_EQ(parts.size(), 1);
        if (!parts.isEmpty()) {
            TSqliteConnection part;
            part.Open(SyncFolder() + QLatin1Char('/') + parts.first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
            EXPECT_EQ(StoredNote(part), c.note.toUtf8());
        }
        delete Editor;
        Flush();

        // loaded from the vault
        page = OpenPage(nullptr, QString::fromUtf8(stored));
        EXPECT_EQ(page->CommentMemo()->Note(), c.note);
        EXPECT_FALSE(page->WasChanges());
        Questions.clear();
        page->TopBGImageClick();
        Flush();
        EXPECT_TRUE(Questions.isEmpty()) << Questions.join(QLatin1Char('\n')).toStdString();
        delete Editor;
        Flush();
    }
}

// A megabyte of words joined by no-break spaces goes in at once, lines
// breaking anywhere, and is stored as pasted.
TEST_F(ContactPageTest, AMegabyteOfWordsJoinedByNoBreakSpacesIsTakenAndStoredAsPasted)
{
    const QString pasted = (QString(49, QLatin1Char('x')) + QChar(0x00A0)).repeated(20000);
    int id = 0;
    TRecordEditor1Form* page = OpenPage(&id);
    page->CommentMemo()->setFocus();
    Paste(page->CommentMemo(), pasted);
    Flush();
    EXPECT_EQ(page->CommentMemo()->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(page->CommentMemo()->Note(), pasted);
    EXPECT_EQ(BubbleText(page), QString());
    test::SaveScreenshot(page, QStringLiteral("destination-editor-contact-page-note-no-break-spaces"));
    Answers = {6};
    page->TopBGImageClick();
    Flush();
    EXPECT_EQ(StoredNote(Db(), id), pasted.toUtf8());
}

// The one-line fields hold RowFieldMaxLength characters: a paste beyond is
// cut there and says so; a field's own filter or bound says nothing.
TEST_F(ContactPageTest, EveryFieldIsBoundedAndSaysWhenItCuts)
{
    TRecordEditor1Form* page = OpenPage();
    const struct {
        const char* field;
        QString pasted;
        int length;
        bool said;
    } cases[] = {
        {"FirstNameEdit", QString(RowFieldMaxLength, QLatin1Char('k')), RowFieldMaxLength, false},
        {"FirstNameEdit", QString(40000, QLatin1Char('k')), RowFieldMaxLength, true},
        {"CityEdit", QString(RowFieldMaxLength + 1, QChar(0x20AC)), RowFieldMaxLength, true},
        {"MiNameEdit", QStringLiteral("AB"), 1, false},
        {"TelEdit", QStringLiteral("12ab"), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ClearBubble();
        QLineEdit* edit = page->Field(QLatin1String(c.field));
        edit->clear();
        Paste(edit, c.pasted);
        EXPECT_EQ(edit->text().size(), c.length);
        EXPECT_EQ(BubbleText(page), c.said ? kFieldFull : QString());
    }
    // the destination editor's own fields alike
    QLineEdit* name = Editor->Edit(QStringLiteral("NameEdit"));
    EXPECT_EQ(name->maxLength(), RowFieldMaxLength);
    ClearBubble();
    name->clear();
    Paste(name, QString(RowFieldMaxLength + 5, QLatin1Char('n')));
    EXPECT_EQ(name->text().size(), RowFieldMaxLength);
    EXPECT_EQ(BubbleText(Editor), kFieldFull);
}

} // namespace qm::test
