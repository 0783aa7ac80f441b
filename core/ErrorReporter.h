#pragma once
#include <QString>
#include <functional>

namespace qm {

// Shows an error the user must act on in a modal message box (and writes it
// to standard error). A sink replaces the box, for tests and for runs
// without a user (QM_NONINTERACTIVE=1 in the environment).
void ShowErrorMessage(const QString& text);
// The same for a warning the user should know of but need not act on at
// once (a message box with the warning icon; the same sink).
void ShowWarningMessage(const QString& text);
void SetErrorMessageSink(std::function<void(const QString&)> sink);

} // namespace qm
