#include "core/ui/NoteEdit.h"

#include "core/ui/LineBreaks.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <functional>

namespace qm {

namespace {

// The note's layout: before a change of the text is laid out, the note
// chooses how its lines break.
class TNoteLayout : public QPlainTextDocumentLayout {
public:
    TNoteLayout(QTextDocument* document, std::function<void(int, int)> beforeLayout)
        : QPlainTextDocumentLayout(document), FBeforeLayout(std::move(beforeLayout))
    {
    }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        // (a new way of breaking lays the text out again from here)
        if (!FChoosing && FBeforeLayout) {
            FChoosing = true;
            FBeforeLayout(from, charsAdded);
            FChoosing = false;
        }
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }

private:
    std::function<void(int, int)> FBeforeLayout;
    bool FChoosing = false;
};

// The line breaks a note keeps, each as it came. Qt's document makes a
// paragraph of each (QTextCursor::insertText splits a text at every one of
// these); the paragraph keeps which one began it in a property of its
// format, and one without it was begun by an LF (the break Qt's own
// insertions make).
enum TLineBreak { lbLF, lbCRLF, lbCR, lbParagraph, lbFrameStart, lbFrameEnd };
const QStringView kBreakTexts[] = {u"\n", u"\r\n", u"\r", u"\u2029", u"\uFDD0", u"\uFDD1"};
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x4E42;

// The line break that begins at text[i] (its length in *size), or -1.
int BreakAt(QStringView text, qsizetype i, qsizetype* size)
{
    *size = 1;
    switch (text[i].unicode()) {
    case u'\n':
        return lbLF;
    case u'\r':
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            *size = 2;
            return lbCRLF;
        }
        return lbCR;
    case 0x2029:
        return lbParagraph;
    case 0xFDD0:
        return lbFrameStart;
    case 0xFDD1:
        return lbFrameEnd;
    default:
        return -1;
    }
}

// The line break that began the paragraph (not the first one).
QStringView BreakBefore(const QTextBlock& block)
{
    const int kind = block.blockFormat().intProperty(kBreakProperty);
    return kBreakTexts[kind >= lbLF && kind <= lbFrameEnd ? kind : lbLF];
}

// The state of a paragraph measured (QTextBlock::userState; -1 while not
// measured since it changed).
constexpr int kShortRuns = 0;
constexpr int kLongRun = 1;

} // namespace

TNoteEdit::TNoteEdit(QWidget* parent, qint64 maxBytes) : QPlainTextEdit(parent), FMaxBytes(maxBytes)
{
    auto* note = new QTextDocument(this);
    note->setDocumentLayout(new TNoteLayout(note, [this](int from, int added) { FitWrapping(from, added); }));
    setDocument(note);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString TNoteEdit::CutMessage() const
{
    return QStringLiteral("A note holds at most %1 bytes of text: what went beyond was left out")
        .arg(QLocale(QLocale::English).toString(FMaxBytes));
}

qsizetype TNoteEdit::LongestRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    const auto line = [&](qsizetype end) {
        // (a line no longer than the longest is not looked into)
        if (end - start > longest)
            longest = std::max(longest, LongestUnbreakableRun(text.mid(start, end - start)));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype size = 0;
        if (BreakAt(text, i, &size) < 0)
            continue;
        line(i);
        i += size - 1;
        start = i + 1;
    }
    line(text.size());
    return longest;
}

bool TNoteEdit::NeedsAnywhere(QStringView text)
{
    // (a short text holds no long run: nothing is measured)
    return text.size() > LongRun && LongestRun(text) > LongRun;
}

void TNoteEdit::FitWrapping(int from, int added)
{
    if (FSwitching)
        return; // (the way of breaking changed, not the text)
    // The paragraphs the change touched are measured again (those it
    // removed are gone, those an undo brings back are new).
    QTextDocument* note = document();
    const QTextBlock last = note->findBlock(from + added);
    for (QTextBlock block = note->findBlock(from); block.isValid(); block = block.next()) {
        block.setUserState(-1);
        if (block == last)
            break;
    }
    // (not while a text chosen for is set)
    if (!FLoading)
        SetWrapping(note->characterCount() > LongRun && HoldsLongRun());
}

bool TNoteEdit::HoldsLongRun() const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        int state = block.userState();
        if (state < 0) {
            const QString line = block.text();
            state = NeedsAnywhere(line) ? kLongRun : kShortRuns;
            block.setUserState(state);
        }
        if (state == kLongRun)
            return true;
    }
    return false;
}

void TNoteEdit::SetWrapping(bool anywhere)
{
    FSwitching = true;
    setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    FSwitching = false;
}

void TNoteEdit::SetNote(const QString& text)
{
    // A change of the way lines break lays out the text the note holds at
    // that moment: breaking anywhere is chosen before a long run comes in,
    // breaking between words once it has gone.
    const bool anywhere = NeedsAnywhere(text);
    if (anywhere)
        SetWrapping(true);
    FLoading = true; // (setting the text lays the note out cleared first)
    setPlainText(QString());
    QTextDocument* note = document();
    const bool undo = note->isUndoRedoEnabled();
    note->setUndoRedoEnabled(false); // (a loaded note is no step to undo)
    QTextCursor cursor(note);
    InsertNote(cursor, text);
    note->setUndoRedoEnabled(undo);
    note->setModified(false);
    moveCursor(QTextCursor::Start);
    FLoading = false;
    if (!anywhere)
        SetWrapping(false);
}

void TNoteEdit::InsertNote(QTextCursor& cursor, QStringView text)
{
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype size = 0;
        const int kind = BreakAt(text, i, &size);
        if (kind < 0)
            continue;
        if (i > start)
            cursor.insertText(text.mid(start, i - start).toString());
        QTextBlockFormat format;
        if (kind != lbLF)
            format.setProperty(kBreakProperty, kind);
        cursor.insertBlock(format);
        i += size - 1;
        start = i + 1;
    }
    if (start < text.size())
        cursor.insertText(text.mid(start).toString());
    cursor.endEditBlock();
}

QString TNoteEdit::NoteBetween(int from, int to) const
{
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // the paragraphs' ends as U+2029, each put back as the break it was
    const QString raw = cursor.selectedText();
    QString note;
    note.reserve(raw.size());
    QTextBlock block = document()->findBlock(from);
    qsizetype start = 0;
    for (qsizetype at = raw.indexOf(QChar::ParagraphSeparator); at >= 0;
         at = raw.indexOf(QChar::ParagraphSeparator, start)) {
        block = block.next();
        note += QStringView(raw).mid(start, at - start);
        note += BreakBefore(block);
        start = at + 1;
    }
    note += QStringView(raw).mid(start);
    return note;
}

QString TNoteEdit::Note() const
{
    // (the document's last place is the end of its last paragraph, which
    // the note does not hold)
    return NoteBetween(0, document()->characterCount() - 1);
}

qint64 TNoteEdit::Utf8Bytes(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // (a lone half of a pair: at most a replacement's three)
        }
    }
    return bytes;
}

QString TNoteEdit::Fitting(const QString& text, qint64 bytes)
{
    qint64 used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        if (used + size > bytes)
            break;
        used += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

qint64 TNoteEdit::Room(qsizetype inserting) const
{
    // A UTF-16 unit is at most three bytes of UTF-8 (and a paragraph's end
    // at most the three of the break it was): far from the limit nothing is
    // counted.
    const qint64 units = document()->characterCount();
    if (3 * (units + qint64(inserting)) <= FMaxBytes)
        return 3 * qint64(inserting);
    const QTextCursor cursor = textCursor();
    return FMaxBytes - Utf8Bytes(Note()) + Utf8Bytes(NoteBetween(cursor.selectionStart(), cursor.selectionEnd()));
}

void TNoteEdit::InsertAtCursor(const QString& text)
{
    QTextCursor cursor = textCursor();
    InsertNote(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TNoteEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // kept as pasted, counted as the note keeps it
    const QString text = source->text();
    const qint64 room = Room(text.size());
    const bool fits = Utf8Bytes(text) <= room;
    const QString inserted = fits ? text : Fitting(text, std::max<qint64>(room, 0));
    // A paste that brings a long run breaks the lines anywhere before it
    // goes in: the change is then laid out once, not first between words
    // (its paragraph alone, at once) and again when the choice follows it.
    if (NeedsAnywhere(inserted))
        SetWrapping(true);
    if (!inserted.isEmpty())
        InsertAtCursor(inserted);
    if (!fits)
        emit Cut();
}

QMimeData* TNoteEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(NoteBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TNoteEdit::keyPressEvent(QKeyEvent* e)
{
    // a key that types: its text, or the line break of Return
    const bool lineBreak = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString typed = lineBreak ? QStringLiteral("\n") : e->text();
    const bool types = !isReadOnly() && !typed.isEmpty()
                       && (lineBreak || typed.at(0).isPrint() || typed.at(0) == QLatin1Char('\t'))
                       && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (types && Utf8Bytes(typed) > Room(typed.size())) {
        e->accept();
        emit Cut();
        return;
    }
    if (types && lineBreak) {
        // (Qt's own Return gives the new paragraph the break of the one it
        // splits, and Shift+Return a line separator)
        e->accept();
        InsertAtCursor(typed);
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TNoteEdit::inputMethodEvent(QInputMethodEvent* e)
{
    QString commit = e->commitString();
    if (commit.isEmpty() || isReadOnly()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    const qint64 room = Room(commit.size());
    const bool fits = Utf8Bytes(commit) <= room;
    if (!fits)
        commit = Fitting(commit, std::max<qint64>(room, 0));
    const bool breaks = std::any_of(commit.cbegin(), commit.cend(), [&](QChar c) {
        qsizetype size = 0;
        return BreakAt(QStringView(&c, 1), 0, &size) >= 0;
    });
    if (fits && !breaks) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    // the commit cut, or kept with its line breaks as they came
    QInputMethodEvent rest(e->preeditString(), e->attributes());
    rest.setCommitString(breaks ? QString() : commit, e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&rest);
    if (breaks)
        InsertAtCursor(commit);
    if (!fits)
        emit Cut();
}

} // namespace qm
