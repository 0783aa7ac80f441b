/*
 * Wires plain QLineEdit widgets to the card-field rules. TCardNumberField sits as an event filter
 * on its edit: key presses go to the shared TCardNumberEntry, and the edit is rewritten from the
 * entry's masked text, so the entry, not the edit, holds the number. Edits that bypass key
 * presses, such as a paste, come back through textEdited. The security-code and expiry helpers
 * only set limits, a validator or a text handler on the edit they are given.
 */
#include "records/cards/CardFieldEditors.h"
#include "records/cards/CardFields.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qm {

TCardNumberField::TCardNumberField(QLineEdit* edit, TCardNumberEntry& entry)
    : QObject(edit), FEdit(edit), FEntry(entry)
{
    FEdit->setMaxLength(20);
    FEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // a paste, a cut or a deletion by other means: the digits shown now
        FEntry.SetFromText(text);
        // setText does not emit textEdited, so rewriting the field here does not re-enter this
        // handler; pasted non-digits vanish.
        Show();
        emit Changed();
    });
}

void TCardNumberField::Show()
{
    FEdit->setText(FEntry.Display());
    FEdit->setCursorPosition(FEntry.GetCaretPos());
}

bool TCardNumberField::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FEdit && e->type() == QEvent::KeyPress && !FEdit->isReadOnly()) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const TCardNumberEntry::TKeyOutcome outcome = FEntry.KeyDown(ke->key(), ke->text());
        // Arrows, Tab, Enter and other non-character keys reach the edit untouched.
        if (outcome == TCardNumberEntry::koNotMine)
            return false;
        if (outcome == TCardNumberEntry::koAccepted) {
            Show();
            emit Changed();
        } else {
            // An ignored or refused key changes nothing shown; only the caret is put back after
            // the held digits.
            FEdit->setCursorPosition(FEntry.GetCaretPos());
        }
        return true; // the held digits decide what the field shows
    }
    // Whatever focuses the field, the caret starts right after the held digits.
    if (watched == FEdit && e->type() == QEvent::FocusIn)
        FEdit->setCursorPosition(FEntry.GetCaretPos());
    return false;
}

void SetUpSecurityCodeField(QLineEdit* edit)
{
    edit->setMaxLength(6);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // The validator lets in at most six digits, whether typed or pasted.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), edit));
}

void SetUpExpiryField(QLineEdit* edit)
{
    edit->setMaxLength(5);
    // textChanged also fires for setText, so the handler runs again on the slashed text; its third
    // character is then '/', so it stops. Typing "122" gives "12/2", caret at the end.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString slashed = ExpiryAutoSlash(text);
        if (slashed != text) {
            edit->setText(slashed);
            edit->setCursorPosition(int(slashed.size()));
        }
    });
}

} // namespace qm
