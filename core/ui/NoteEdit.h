#pragma once
#include "core/sync/SyncLimits.h"

#include <QPlainTextEdit>

class QTextCursor;

namespace qm {

// A note (of a destination, of a card), bounded where it is typed: it holds
// no more UTF-8 bytes than its window stores of it where a merge takes it
// (SyncLimits::MaxTextBytes of a text as stored; a note stored encrypted
// holds less), so that every device takes what the editor stores. Typing,
// pasting, dropping and the input method add only what fits; what goes
// beyond is left out and Cut tells so (the window shows CutMessage). A text
// set by the program (a stored note loaded) is shown whole, but grows no
// further.
//
// The note keeps every character as it was typed or pasted (Note): no-break
// spaces, line and paragraph separators, and each line break as it came
// (LF, CR LF, a lone CR, ...). Qt's document turns every line break into a
// paragraph of its own and its toPlainText turns no-break spaces into
// spaces and separators into LF; so each paragraph remembers the line break
// that began it, and the program reads the note through Note, never through
// toPlainText. A line break typed (Return, Shift+Return) is an LF.
//
// Its lines break between words; a note that holds a run of more than
// LongRun characters that no line may break in (a pasted key or code, or
// words joined by no-break spaces) breaks its lines anywhere instead:
// between words Qt lays out such a run again for every line it fills, which
// takes minutes for a long one. The choice is made before every change is
// laid out (typing, a paste, an undo), and before a text set by the program
// (SetNote), so no change meets the slow way. Only the paragraphs a change
// touched are measured again.
class TNoteEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int LongRun = 1000;

    // maxBytes: the most UTF-8 bytes the note holds (by default what a merge
    // takes of a text stored as typed).
    explicit TNoteEdit(QWidget* parent = nullptr, qint64 maxBytes = SyncLimits::MaxTextBytes);

    qint64 MaxBytes() const { return FMaxBytes; }
    // What the window says when an input was cut.
    QString CutMessage() const;

    // Sets the note's text (a stored note loaded), the way its lines break
    // chosen first. The program sets the note through here, never through
    // setPlainText, which lays the text out before the choice and forgets
    // which line breaks the text held.
    void SetNote(const QString& text);
    // The note as it is stored: what was typed, pasted or set, character for
    // character.
    QString Note() const;

    // The UTF-8 bytes of a text as the note stores it.
    static qint64 Utf8Bytes(QStringView text);
    // The longest start of text that takes at most `bytes` UTF-8 bytes,
    // without cutting a character in two.
    static QString Fitting(const QString& text, qint64 bytes);
    // The most characters of the text in a row that no line may break
    // between (LongestUnbreakableRun of each of its lines).
    static qsizetype LongestRun(QStringView text);

signals:
    // An input was cut or refused because the note is full.
    void Cut();

protected:
    void insertFromMimeData(const QMimeData* source) override;
    // (the selection as the note keeps it)
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    // Whether lines of the text break anywhere (it holds a long run).
    static bool NeedsAnywhere(QStringView text);
    // Inserts the text at the cursor in place of its selection, as one step
    // of the undo, each line break of it a paragraph that remembers it.
    static void InsertNote(QTextCursor& cursor, QStringView text);
    // The note between two places of the document.
    QString NoteBetween(int from, int to) const;
    // Inserts a text typed or pasted at the note's cursor.
    void InsertAtCursor(const QString& text);
    // Chooses how the lines break for the text the note holds now, the
    // paragraphs from `from` to `from + added` changed.
    void FitWrapping(int from, int added);
    // Whether a paragraph holds a long run (each measured once after it
    // changed).
    bool HoldsLongRun() const;
    void SetWrapping(bool anywhere);
    // The bytes an insertion may still take: the limit, less the note
    // without the selection the insertion replaces (at least the upper
    // bound: insertions far below the limit are not counted byte by byte).
    qint64 Room(qsizetype inserting) const;

    qint64 FMaxBytes;
    bool FSwitching = false; // the way of breaking is being changed
    bool FLoading = false;   // a text is being set, the way of breaking chosen for it
};

} // namespace qm
