// The note field: what it takes (bytes of UTF-8, as a merge counts them),
// how its lines break (anywhere once a run no line may break in grows
// long), and the text it keeps (each character as it came, every line
// break included).
#include "FieldInput.h"
#include "TrickyNotes.h"
#include "core/ui/NoteEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <functional>

namespace qm::test {
namespace {

void Key(TNoteEdit& note, Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&note, &press);
}

void At(TNoteEdit& note, int position)
{
    QTextCursor cursor = note.textCursor();
    cursor.setPosition(position);
    note.setTextCursor(cursor);
}

void Select(TNoteEdit& note, int from, int to)
{
    QTextCursor cursor = note.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    note.setTextCursor(cursor);
}

QString Codes(const QString& text)
{
    QString codes;
    for (const QChar c : text)
        codes += QString::asprintf("%04X ", c.unicode());
    return codes;
}

} // namespace

// The byte count of the note is UTF-8's (a lone half of a pair, which no
// typing makes, is counted as the three bytes of a replacement at most),
// and a cut never splits a letter.
TEST(NoteEditTest, CountsAndCutsAsUtf8)
{
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);
    const QString mixed = QStringLiteral("a\u00E9\u20AC") + smile; // 1 + 2 + 3 + 4 bytes
    EXPECT_EQ(TNoteEdit::Utf8Bytes(mixed), 10);
    EXPECT_EQ(TNoteEdit::Utf8Bytes(mixed), mixed.toUtf8().size());
    const QString lone = mixed + QChar(0xD800);
    EXPECT_EQ(TNoteEdit::Utf8Bytes(lone), 13);
    EXPECT_GE(TNoteEdit::Utf8Bytes(lone), lone.toUtf8().size());
    const struct {
        qint64 bytes;
        int units;
    } cuts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 3}, {9, 3}, {10, 5}, {12, 5}, {13, 6}, {99, 6}};
    for (const auto& c : cuts)
        EXPECT_EQ(TNoteEdit::Fitting(lone, c.bytes), lone.left(c.units)) << c.bytes;
}

// A run is measured between the places where a line may break, as Qt's
// layout breaks lines: a no-break space, a word joiner or a run of
// letters gives none; a space, a tab, a line break, a hyphen, a zero-width
// space or an ideograph gives one. The blanks at a break are not counted.
TEST(NoteEditTest, ARunIsMeasuredBetweenThePlacesALineMayBreak)
{
    const struct {
        const char* name;
        QString text;
        qsizetype run;
    } cases[] = {
        {"words", QStringLiteral("ab cde\nfghi"), 4},
        {"a no-break space", QStringLiteral("ab\u00A0cde f"), 6},
        {"a narrow no-break space", QStringLiteral("ab\u202Fcde f"), 6},
        {"a figure space", QStringLiteral("12\u2007345 f"), 6},
        {"a word joiner", QStringLiteral("ab\u2060cde f"), 6},
        {"a zero-width no-break space", QStringLiteral("ab\uFEFFcde f"), 6},
        {"a zero-width space", QStringLiteral("ab\u200Bcde"), 3},
        {"a hyphen", QStringLiteral("ab-cde"), 3},
        {"a tab", QStringLiteral("ab\tcde"), 3},
        {"ideographs", QStringLiteral("\u4E2D\u6587\u5B57"), 1},
        {"a line separator", QStringLiteral("abc\u2028de"), 3},
        {"line breaks of every kind", QStringLiteral("ab\r\ncde\rf\u2029gh\uFDD0i\uFDD1jk"), 3},
        {"spaces after opening brackets", QStringLiteral("( ( ( ("), 1},
        {"a run of blanks", QStringLiteral("a") + QString(30, QLatin1Char(' ')) + QStringLiteral("b"), 1},
        {"no-break spaces between blanks", QStringLiteral("a \u00A0 \u00A0 b"), 1},
        {"letters and no-break spaces only", QStringLiteral("abc\u00A0\u00A0def"), 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TNoteEdit::LongestRun(c.text), c.run) << c.name;
}

// A paste holding a run longer than LongRun that no line may break in
// breaks the note's lines anywhere before it is laid out; text whose lines
// may break between words keeps breaking there. The note keeps the paste
// as it came.
TEST(NoteEditTest, APasteBreaksItsLinesAnywhereWhereNoLineMayBreakBetweenWords)
{
    const QString word(49, QLatin1Char('x'));
    const struct {
        const char* name;
        QString pasted;
        bool anywhere;
    } cases[] = {
        {"words joined by no-break spaces", (word + QChar(0x00A0)).repeated(100), true},
        {"words joined by narrow no-break spaces", (word + QChar(0x202F)).repeated(100), true},
        {"numbers joined by figure spaces", (QString(9, QLatin1Char('7')) + QChar(0x2007)).repeated(500), true},
        {"words joined by word joiners", (word + QChar(0x2060)).repeated(100), true},
        {"a long run between words", QStringLiteral("some words ") + QString(TNoteEdit::LongRun + 1, QLatin1Char('k'))
                                          + QStringLiteral(" more words"), true},
        {"words", (word + QLatin1Char(' ')).repeated(100), false},
        {"lines ended by CR LF", (word + QStringLiteral("\r\n")).repeated(100), false},
        {"lines ended by a lone CR", (word + QLatin1Char('\r')).repeated(100), false},
        {"lines apart by line separators", (word + QChar(0x2028)).repeated(100), false},
        {"a run as long as the bound", QString(TNoteEdit::LongRun, QLatin1Char('k')) + QStringLiteral(" and words"), false},
        {"ideographs", QString(3000, QChar(0x6587)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNoteEdit note;
        note.resize(300, 200);
        note.show();
        Paste(&note, c.pasted);
        EXPECT_EQ(note.wordWrapMode(), c.anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        EXPECT_EQ(note.Note(), c.pasted);
        // the same text loaded
        TNoteEdit loaded;
        loaded.SetNote(c.pasted);
        EXPECT_EQ(loaded.wordWrapMode(), note.wordWrapMode());
        EXPECT_EQ(loaded.Note(), c.pasted);
    }
}

// A run without a place to break longer than a line breaks anywhere; text
// of words breaks between them, also again once the run is gone.
TEST(NoteEditTest, ALongRunBreaksItsLinesAnywhere)
{
    TNoteEdit note;
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString words = QStringLiteral("word ").repeated(400);
    note.SetNote(words);
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    note.moveCursor(QTextCursor::End);
    note.insertPlainText(QString(TNoteEdit::LongRun + 1, QLatin1Char('k')));
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAnywhere);
    note.undo();
    EXPECT_EQ(note.toPlainText(), words);
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    note.redo();
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAnywhere);
}

// Each change measures again only the lines it touched, and the choice
// follows the runs wherever the lines holding them go: typed elsewhere, the
// note keeps breaking anywhere; once the line with the run is deleted it
// breaks between words; an undo brings the run back, and a no-break space
// typed between two words makes one.
TEST(NoteEditTest, TheChoiceFollowsTheLinesAChangeTouches)
{
    const QString words = QStringLiteral("some words ").repeated(60); // 660 characters
    const QString run = (QString(49, QLatin1Char('x')) + QChar(0x00A0)).repeated(40);
    const QString text = words + QStringLiteral("\r\n") + run + QStringLiteral("\r\n") + words;
    TNoteEdit note;
    note.resize(300, 200);
    note.show();
    note.SetNote(text);
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAnywhere);
    const int second = int(words.size()) + 1;         // where the run's line begins
    const int third = second + int(run.size()) + 1;   // where the last line begins
    At(note, 0);
    Key(note, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAnywhere);
    Select(note, second + 1, third + 1); // the run's line, from after its line break
    Key(note, Qt::Key_Delete);
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(note.Note(), QStringLiteral("a") + words + QStringLiteral("\r\n") + words);
    note.undo();
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(note.Note(), QStringLiteral("a") + text);
    note.redo();
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // two words of 600 letters joined by a no-break space typed between them
    note.SetNote(QString(600, QLatin1Char('p')) + QStringLiteral(" ") + QString(600, QLatin1Char('q')));
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    Select(note, 600, 601);
    Key(note, Qt::Key_Space, QString(QChar(0x00A0)));
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAnywhere);
    Key(note, Qt::Key_Backspace);
    Key(note, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(note.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// Every text goes in and comes out as it was: pasted, loaded, and pasted
// again after a copy of the whole note.
TEST(NoteEditTest, TheNoteKeepsEveryCharacterAsItCame)
{
    for (const TTrickyNote& c : TrickyNotes()) {
        SCOPED_TRACE(c.Name);
        TNoteEdit note;
        Paste(&note, c.Text);
        EXPECT_EQ(note.Note(), c.Text) << Codes(note.Note()).toStdString();
        EXPECT_EQ(note.Note().toUtf8(), c.Text.toUtf8());
        note.undo();
        EXPECT_TRUE(note.Note().isEmpty());
        note.redo();
        EXPECT_EQ(note.Note(), c.Text);

        TNoteEdit loaded;
        loaded.SetNote(c.Text);
        EXPECT_EQ(loaded.Note(), c.Text) << Codes(loaded.Note()).toStdString();
        EXPECT_FALSE(loaded.document()->isUndoAvailable());
        loaded.selectAll();
        loaded.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.Text);
        loaded.moveCursor(QTextCursor::End);
        loaded.paste();
        EXPECT_EQ(loaded.Note(), c.Text + c.Text);
    }
}

// Editing around line breaks keeps each one as it came: a line typed or
// pasted between lines of CR LF, a line break deleted, undone and redone, a
// selection across lines typed over, copied, cut and pasted back. A line
// break typed (Return, Shift+Return, Enter) is an LF.
TEST(NoteEditTest, EditingKeepsEveryLineBreakAsItCame)
{
    const QString three = QStringLiteral("one\r\ntwo\rthree"); // lines at 0, 4 and 8
    const struct {
        const char* name;
        QString stored;
        std::function<void(TNoteEdit&)> edit;
        QString note;
    } cases[] = {
        {"Return after a line ended by CR LF", QStringLiteral("one\r\ntwo"),
         [](TNoteEdit& n) {
             At(n, 3);
             Key(n, Qt::Key_Return, QStringLiteral("\r"));
         },
         QStringLiteral("one\n\r\ntwo")},
        {"Shift+Return and Enter after a line separator", QStringLiteral("a\u2028b"),
         [](TNoteEdit& n) {
             At(n, 3);
             Key(n, Qt::Key_Return, QStringLiteral("\r"), Qt::ShiftModifier);
             Key(n, Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier);
             Key(n, Qt::Key_C, QStringLiteral("c"));
         },
         QStringLiteral("a\u2028b\n\nc")},
        {"a paste of CR LF and CR lines after LF ones", QStringLiteral("a\nb"),
         [](TNoteEdit& n) {
             At(n, 3);
             Paste(&n, QStringLiteral("\r\nc\rd"));
         },
         QStringLiteral("a\nb\r\nc\rd")},
        {"a paste of lines inside a line", QStringLiteral("ab\r\ncd"),
         [](TNoteEdit& n) {
             At(n, 1);
             Paste(&n, QStringLiteral("1\r2\u20293"));
         },
         QStringLiteral("a1\r2\u20293b\r\ncd")},
        {"Backspace at a line's start", three,
         [](TNoteEdit& n) {
             At(n, 8);
             Key(n, Qt::Key_Backspace);
         },
         QStringLiteral("one\r\ntwothree")},
        {"Delete at a line's end", three,
         [](TNoteEdit& n) {
             At(n, 3);
             Key(n, Qt::Key_Delete);
         },
         QStringLiteral("onetwo\rthree")},
        {"a deleted line break undone", three,
         [](TNoteEdit& n) {
             At(n, 8);
             Key(n, Qt::Key_Backspace);
             n.undo();
         },
         three},
        {"a paste undone and redone", three,
         [](TNoteEdit& n) {
             At(n, 3);
             Paste(&n, QStringLiteral("\rx\u2029y"));
             n.undo();
             n.redo();
         },
         QStringLiteral("one\rx\u2029y\r\ntwo\rthree")},
        {"a selection across lines typed over", three,
         [](TNoteEdit& n) {
             Select(n, 2, 5);
             Key(n, Qt::Key_X, QStringLiteral("X"));
         },
         QStringLiteral("onXwo\rthree")},
        {"a selection across lines copied to the end", three,
         [](TNoteEdit& n) {
             Select(n, 2, 9);
             n.copy();
             n.moveCursor(QTextCursor::End);
             n.paste();
         },
         QStringLiteral("one\r\ntwo\rthreee\r\ntwo\rt")},
        {"a line cut and pasted at the end", three,
         [](TNoteEdit& n) {
             Select(n, 0, 4);
             n.cut();
             n.moveCursor(QTextCursor::End);
             n.paste();
         },
         QStringLiteral("two\rthreeone\r\n")},
        {"a no-break space and a tab typed", {},
         [](TNoteEdit& n) {
             Key(n, Qt::Key_Space, QString(QChar(0x00A0)));
             Key(n, Qt::Key_Tab, QStringLiteral("\t"));
             Key(n, Qt::Key_X, QStringLiteral("x"));
         },
         QStringLiteral("\u00A0\tx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNoteEdit note;
        note.SetNote(c.stored);
        c.edit(note);
        EXPECT_EQ(note.Note(), c.note) << Codes(note.Note()).toStdString();
    }
}

} // namespace qm::test
