#pragma once
#include <QString>
#include <memory>

namespace qm {

class TDialogForm;
class TFirefoxApproval;

// The question about a Firefox extension that the endpoint does not know
// yet, in the program's own question window. It names the extension's
// origin and starts on No: the extension reads the vault's sign-ins once
// allowed.
namespace FirefoxQuestion {

// Hands the question to the UI thread and returns at once; any thread (the
// endpoint's workers). The asker of the endpoint's TFirefoxApproval.
void Post(std::shared_ptr<TFirefoxApproval> approval, const QString& id);

// On the UI thread: asks now and passes the answer to the approval, when
// the vault is open (the main window exists and no lock screen is up), the
// program is not ending and no other such question is up; otherwise puts
// the question off until the extension's next request. The refusal that
// ends the questions of the run is followed by StoppedNotice().
void Ask(TFirefoxApproval& approval, const QString& id);
// What the user is told when the questions of the run have ended.
QString StoppedNotice();

// The window, made but not shown (the tests render it).
TDialogForm* MakeWindow(const QString& id);
QString Text(const QString& id);

} // namespace FirefoxQuestion
} // namespace qm
