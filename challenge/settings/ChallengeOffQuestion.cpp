/*
 * Asks whether a face challenge may be turned off, either through a test asker installed with
 * SetAsker or through a yes/no dialog. The answer is true only when the result is mrYes.
 */
#include "challenge/settings/ChallengeOffQuestion.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"

#include <QLabel>

namespace qm {

namespace {
// A function-local static holds the one asker that Ask and SetAsker share; it stays empty until
// SetAsker gives it a function.
TChallengeOffQuestion::TAsker& Asker()
{
    static TChallengeOffQuestion::TAsker asker;
    return asker;
}
} // namespace

QString TChallengeOffQuestion::VaultText()
{
    return QStringLiteral("With None, anyone at this computer opens your vault without faces. Turn the face "
                          "challenge off?");
}

QString TChallengeOffQuestion::DestinationText()
{
    return QStringLiteral("With None, anyone at this computer opens this destination without faces. Turn its "
                          "face challenge off?");
}

bool TChallengeOffQuestion::Ask(QWidget* over, const QString& text)
{
    if (Asker())
        return Asker()(over, text);
    // The dialog is handed to ShowDialogYesNo as a factory that captures text by value, with Yes
    // not preselected.
    const auto question = [text]() -> QDialog* {
        auto* dialog = new TDialogForm;
        dialog->TextLabel()->setText(text);
        dialog->SetYesChecked(false);
        return dialog;
    };
    return ShowDialogYesNo(question, over, QString(), {}) == mrYes;
}

void TChallengeOffQuestion::SetAsker(TAsker asker) { Asker() = std::move(asker); }

} // namespace qm
