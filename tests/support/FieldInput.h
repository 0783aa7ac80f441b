#pragma once
// Text pasted into the editors' fields as the clipboard's paste puts it,
// and the word the window's hint bubble shows.
#include "core/ui/BaseForm.h"
#include "core/ui/HintBubble.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qm::test {

// Pastes the text from the clipboard into a one-line or a note field.
inline void Paste(QWidget* field, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    if (auto* note = qobject_cast<QPlainTextEdit*>(field))
        note->paste();
    else
        static_cast<QLineEdit*>(field)->paste();
}

// The text of the window's hint bubble while it is shown, else empty.
inline QString BubbleText(TBaseForm* form)
{
    auto* bubble = form->findChild<THintBubble*>();
    return bubble && form->IsBaseHintVisible() ? bubble->Text() : QString();
}

} // namespace qm::test
