/*
 * Keeps the key field's text in the validator's grouped form. Each text set, inserted or pasted is
 * first tested against the rules on a copy, so it is checked before it reaches the document. Every
 * change that does reach the document passes through Regroup, which regroups it or rolls it back
 * to the last accepted text and cursor. The layout is centred, wrapped lines with no scroll bars,
 * sized for two lines of four groups.
 */
#include "exchange/transfer/TransferKeyEdit.h"
#include "exchange/transfer/TransferKeyValidator.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qm {

namespace {

// Four groups of five and the blanks between them: one line of the key.
const QString kLine = QStringLiteral("00000 00000 00000 00000");

} // namespace

TTransferKeyEdit::TTransferKeyEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(DocumentMargin);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks at the blanks between groups and, where a group cannot fit on a line, inside it.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    // Every change, typed or set, is put into shape here; without this connection typed text would
    // stay ungrouped.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Regroup(); });
}

QString TTransferKeyEdit::text() const { return toPlainText(); }

void TTransferKeyEdit::setText(const QString& text)
{
    // characterCount includes the document's closing paragraph separator, so minus one spans the
    // whole plain text; a refused text leaves the field untouched.
    if (!Takes(text, 0, int(document()->characterCount()) - 1))
        return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void TTransferKeyEdit::insert(const QString& text)
{
    const QTextCursor at = textCursor();
    // The selection, empty or not, is what the text replaces, as a paste does.
    if (Takes(text, at.selectionStart(), at.selectionEnd()))
        insertPlainText(text);
}

bool TTransferKeyEdit::Takes(const QString& text, int from, int to) const
{
    QString content = toPlainText();
    // Works on a copy, so a text the rules refuse never reaches the document; the validator may
    // rewrite the copy and cursor, but only its verdict is used.
    content.replace(from, to - from, text);
    int cursor = int(from + text.size());
    return TTransferKeyValidator().validate(content, cursor) != QValidator::Invalid;
}

void TTransferKeyEdit::setPlaceholderText(const QString& text)
{
    FPlaceholder = text;
    viewport()->update();
}

void TTransferKeyEdit::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    // Draws the hint only while a hint is set and the document is empty, in the first line's
    // rectangle inside the margin.
    if (FPlaceholder.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().placeholderText().color());
    const int margin = int(document()->documentMargin());
    const QRect line(margin, margin, viewport()->width() - 2 * margin, fontMetrics().lineSpacing());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, FPlaceholder);
}

QSize TTransferKeyEdit::sizeHint() const
{
    // Room for two lines of four groups, and not for a fifth group.
    const QFontMetrics metrics(font());
    const int margins = TextMargins + 2 * frameWidth();
    return QSize(metrics.horizontalAdvance(kLine) + margins, 2 * metrics.lineSpacing() + margins);
}

QFont TTransferKeyEdit::FittingFont(QFont font, int width)
{
    // Shrinks one pixel at a time and stops at 6 pixels even if the line still does not fit; a
    // font sized in points has pixelSize -1 and comes back unchanged.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(kLine) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The minimum equals the hint, so a layout never squeezes the field below two full lines.
QSize TTransferKeyEdit::minimumSizeHint() const { return sizeHint(); }

void TTransferKeyEdit::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are always consumed, so no line break is ever typed; a read-only field
    // reports nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (!isReadOnly())
            Q_EMIT returnPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TTransferKeyEdit::insertFromMimeData(const QMimeData* source)
{
    // Text only, as typed; no rich text, no images.
    if (source && source->hasText())
        insert(source->text());
}

void TTransferKeyEdit::Regroup()
{
    // setPlainText below fires textChanged again; this guard ends that nested call at once.
    if (FRegrouping)
        return;
    FRegrouping = true;
    QString content = toPlainText();
    int cursor = textCursor().position();
    const TTransferKeyValidator rules;
    // A refused change, such as a letter or a digit past the key's length, is undone by restoring
    // the last accepted text and cursor.
    if (rules.validate(content, cursor) == QValidator::Invalid) {
        content = FAccepted;
        cursor = FAcceptedCursor;
    }
    if (content != toPlainText())
        setPlainText(content);
    QTextCursor at = textCursor();
    // Clamped to the text's length before the cursor is placed.
    at.setPosition(std::min<int>(cursor, int(content.size())));
    setTextCursor(at);
    FAccepted = content;
    FAcceptedCursor = at.position();
    FRegrouping = false;
}

} // namespace qm
