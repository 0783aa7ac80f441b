// A user pastes a megabyte of words joined by no-break spaces, copied in
// another program, into the note of a new destination, on a plain X
// server: the program takes the paste through the X clipboard, draws the
// note with its lines broken anywhere (its words read from the screen, at
// the paste's end and from the top), keeps answering, and stores the note
// byte for byte as it was copied, its line breaks and separators included.
#include "RealXFixture.h"

#include <QElapsedTimer>

using namespace qm;
using namespace qm::test;

namespace {

class NotePasteOnXTest : public RealXFixture {
protected:
    static bool IsContactPage(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordEditor1Form"); }
    static bool IsPageQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TDialogForm")
               && w.HasText(QStringLiteral("Save Changes in Personal Information?"));
    }

    // Another program holds the text on the X clipboard (the helper
    // qm-clipboard-owner); false when it never took it.
    bool HoldOnClipboard(const QString& text)
    {
        const QString file = Root + QStringLiteral("/copied.txt");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) != text.toUtf8().size())
            return false;
        out.close();
        Owner = std::make_unique<QProcess>();
        Owner->setProcessEnvironment(XEnvironment());
        Owner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Owner->start(BinaryDir() + QStringLiteral("/test-helpers/qm-clipboard-owner"), {file});
        return Owner->waitForStarted(10000) && WaitForOwner("ready");
    }
    // Waits (bounded) until done, the program answering meanwhile.
    bool WaitUntil(const std::function<bool()>& done) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && Program->state() == QProcess::Running) {
            if (done())
                return true;
            Program->waitForFinished(100);
        }
        return done();
    }
    // Waits (bounded) until the clipboard's owner says the line.
    bool WaitForOwner(const char* line)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && Owner->state() == QProcess::Running) {
            FOwnerOutput += Owner->readAllStandardOutput();
            if (FOwnerOutput.split('\n').contains(QByteArray(line)) || FOwnerOutput.contains(QByteArray(line) + ' '))
                return true;
            Owner->waitForReadyRead(100);
        }
        return false;
    }
    void TearDown() override
    {
        if (Owner && Owner->state() != QProcess::NotRunning) {
            Owner->closeWriteChannel();
            if (!Owner->waitForFinished(5000)) {
                Owner->kill();
                Owner->waitForFinished(5000);
            }
        }
        RealXFixture::TearDown();
    }
    // The stored note of the destination of that name, as SQLite holds its bytes.
    QByteArray StoredNote(const QString& name) const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadOnly);
        TSqliteStatement st = db.Prepare(QStringLiteral("SELECT CAST(COMMENT AS BLOB) FROM RECORDS WHERE NAME = :N"));
        st.BindText(QStringLiteral("N"), name);
        return st.Next() ? st.Blob(0) : QByteArray();
    }

    std::unique_ptr<QProcess> Owner;
    QByteArray FOwnerOutput;
};

} // namespace

TEST_F(NotePasteOnXTest, AMegabyteOfWordsJoinedByNoBreakSpacesIsPastedDrawnAndStoredAsCopied)
{
    // lines of every kind first, then the words joined by no-break spaces
    const QString copied = QStringLiteral("Door code\u00A012\u202F34\r\nfloor\t3\rback door\u2028gate\u2029")
                           + (QString(49, QLatin1Char('x')) + QChar(0x00A0)).repeated(20000);
    TShownWindow main, editor, page;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ClickThrough(main, QStringLiteral("Image79"), IsEditor, QStringLiteral("note-1-editor"), &editor));
    const auto name = editor.Control(QStringLiteral("NameEdit"));
    ASSERT_TRUE(name);
    ASSERT_TRUE(ClickUntilWindow(
        name->center(), [](const TShownWindow& w) { return IsEditor(w) && w.Focus == QLatin1String("NameEdit"); },
        QStringLiteral("the name field taking the keys")));
    X.Type(QStringLiteral("Garden"));
    ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsEditor(w) && w.HasText(QStringLiteral("Garden")); },
                              QStringLiteral("the editor with the typed name"), &editor));
    ASSERT_TRUE(ClickThrough(editor, QStringLiteral("Page2Btn"), IsContactPage, QStringLiteral("note-2-contact-page"),
                             &page));

    // the note takes the keys, and the paste from the other program
    const auto note = page.Control(QStringLiteral("CommentMemo"));
    ASSERT_TRUE(note);
    ASSERT_TRUE(ClickUntilWindow(
        note->center(), [](const TShownWindow& w) { return IsContactPage(w) && w.Focus == QLatin1String("CommentMemo"); },
        QStringLiteral("the note taking the keys")));
    ASSERT_TRUE(HoldOnClipboard(copied)) << "the other program did not take the clipboard";
    X.KeyWith("Control_L", "v");
    ASSERT_TRUE(WaitForOwner("served")) << "the program never asked for the copied text";
    // the screen shows the note: at the paste's end, lines of the words
    // (broken anywhere), and from its top the first line as it was copied
    ASSERT_TRUE(ExpectWordsAt(IsContactPage, QStringLiteral("CommentMemo"), NoteWords(QString(12, QLatin1Char('x'))),
                              QStringLiteral("note-3a-pasted-words"), &page, 60000));
    X.KeyWith("Control_L", "Home");
    ASSERT_TRUE(ExpectWordsAt(IsContactPage, QStringLiteral("CommentMemo"),
                              NoteWords(QStringLiteral("Door code\u00A012\u202F34")), QStringLiteral("note-3b-first-line"),
                              &page));
    ASSERT_TRUE(ScreenShowsWindow(IsContactPage, QStringLiteral("note-3-pasted"), &page));
    EXPECT_TRUE(ProgramAnswers()) << ProgramEnd().toStdString();

    // saved from the page: the question, Yes (the check button)
    ASSERT_TRUE(ClickControl(page, QStringLiteral("SaveBtn"), IsPageQuestion, QStringLiteral("the page's question")));
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsPageQuestion, QStringLiteral("note-4-question"), &question));
    const auto yes = question.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(yes);
    ASSERT_TRUE(ClickUntil(yes->center(), [this] { return !AnyWindow(IsPageQuestion); }, QStringLiteral("the answer")));
    ASSERT_TRUE(WaitUntil([this] { return !StoredNote(QStringLiteral("Garden")).isEmpty(); }))
        << "the note was not stored";
    EXPECT_EQ(StoredNote(QStringLiteral("Garden")), copied.toUtf8());
    EXPECT_TRUE(ProgramAnswers()) << ProgramEnd().toStdString();
}
