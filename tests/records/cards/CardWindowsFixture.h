#pragma once
// Drives the card and personal windows: typing into fields, a recording
// keystroke sender, the questions answered from a script, nested windows
// recorded instead of shown.
#include "CardsFixture.h"
#include "core/services/KeystrokeService.h"
#include "records/cards/CardInfoEditor.h"
#include "records/cards/CardsForm.h"
#include "records/personal/PersonalInfoEditorForm.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace qm::test {

class TRecordingKeystrokes final : public IKeystrokeService {
public:
    explicit TRecordingKeystrokes(QStringList& typed) : FTyped(typed) {}
    TZingResult Zing(const QString& text) override
    {
        FTyped << text;
        return TZingResult::zrTyped;
    }

private:
    QStringList& FTyped;
};

class TCardWindowsTest : public TCardsTest {
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        SetKeystrokeService(std::make_unique<TRecordingKeystrokes>(Typed));
        const auto ask = [this](QWidget* form, const QString& text) {
            Questions << text;
            if (form && form->isVisible()) {
                // as the question window does: the asking window hides meanwhile
                form->hide();
                form->show();
                Flush();
            }
            return Answers.isEmpty() ? 7 : Answers.takeFirst();
        };
        const auto run = [this](QDialog* form) {
            Shown << form->objectName();
            return ShownResult;
        };
        TCardsForm::Ask = ask;
        TCardInfoEditor::Ask = ask;
        TPersonalInfoEditorForm::Ask = ask;
        TCardsForm::RunModal = run;
        TPersonalInfoEditorForm::RunModal = run;
    }
    void TearDown() override
    {
        SetKeystrokeService(nullptr);
        TCardsTest::TearDown();
    }

    template <class TForm>
    TForm* Show()
    {
        auto* form = new TForm;
        form->show();
        Flush();
        return form;
    }
    // Types the text into an edit key by key, as the keyboard would.
    static void Type(QLineEdit* edit, const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : Qt::Key_A,
                            Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
    }
    static void Backspace(QLineEdit* edit)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
    }
    static void Replace(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &del);
        Type(edit, text);
    }

    QStringList Typed;
    QStringList Questions;
    QList<int> Answers; // 6 Yes, 7 No; No when empty
    QStringList Shown;  // windows shown modally by the window under test
    int ShownResult = 2;
};

} // namespace qm::test
