#include "core/ui/NoteEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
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
    TNoteLayout(QTextDocument* document, std::function<void()> beforeLayout)
        : QPlainTextDocumentLayout(document), FBeforeLayout(std::move(beforeLayout))
    {
    }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        // (a new way of breaking lays the text out again from here)
        if (!FChoosing && FBeforeLayout) {
            FChoosing = true;
            FBeforeLayout();
            FChoosing = false;
        }
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }

private:
    std::function<void()> FBeforeLayout;
    bool FChoosing = false;
};

} // namespace

TNoteEdit::TNoteEdit(QWidget* parent, qint64 maxBytes) : QPlainTextEdit(parent), FMaxBytes(maxBytes)
{
    auto* note = new QTextDocument(this);
    note->setDocumentLayout(new TNoteLayout(note, [this] { FitWrapping(); }));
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
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool TNoteEdit::NeedsAnywhere(QStringView text)
{
    // (a short text holds no long run: nothing is counted)
    return text.size() > LongRun && LongestRun(text) > LongRun;
}

void TNoteEdit::FitWrapping()
{
    // (not while the choice itself, or a text chosen for, lays the note out)
    if (!FFitting)
        SetWrapping(NeedsAnywhere(toPlainText()));
}

void TNoteEdit::SetWrapping(bool anywhere)
{
    FFitting = true;
    setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    FFitting = false;
}

void TNoteEdit::SetNote(const QString& text)
{
    // A change of the way lines break lays out the text the note holds at
    // that moment: breaking anywhere is chosen before a long run comes in,
    // breaking between words once it has gone.
    const bool anywhere = NeedsAnywhere(text);
    if (anywhere)
        SetWrapping(true);
    FFitting = true; // (setting the text lays the note out cleared first)
    setPlainText(text);
    FFitting = false;
    if (!anywhere)
        SetWrapping(false);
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
    // A UTF-16 unit is at most three bytes of UTF-8: far from the limit
    // nothing is counted.
    const qint64 units = document()->characterCount();
    if (3 * (units + qint64(inserting)) <= FMaxBytes)
        return 3 * qint64(inserting);
    const QTextCursor cursor = textCursor();
    // the selection as the note will store it: its paragraph breaks are
    // line breaks of one byte
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return FMaxBytes - Utf8Bytes(toPlainText()) + Utf8Bytes(selected);
}

void TNoteEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // counted as the note keeps it: every line break one byte
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const qint64 room = Room(text.size());
    const bool fits = Utf8Bytes(text) <= room;
    const QString inserted = fits ? text : Fitting(text, std::max<qint64>(room, 0));
    if (!inserted.isEmpty()) {
        insertPlainText(inserted);
        ensureCursorVisible();
    }
    if (!fits)
        emit Cut();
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
    QPlainTextEdit::keyPressEvent(e);
}

void TNoteEdit::inputMethodEvent(QInputMethodEvent* e)
{
    const QString commit = e->commitString();
    if (!commit.isEmpty() && !isReadOnly()) {
        const qint64 room = Room(commit.size());
        if (Utf8Bytes(commit) > room) {
            QInputMethodEvent cut(e->preeditString(), e->attributes());
            cut.setCommitString(Fitting(commit, std::max<qint64>(room, 0)), e->replacementStart(),
                                e->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            emit Cut();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(e);
}

} // namespace qm
