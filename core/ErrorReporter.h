#pragma once
#include <QString>
#include <functional>

namespace qm {

// Shows an error the user must act on in a modal message box (and writes it
// to standard error). A sink replaces the box, for tests and for runs
// without a user (QM_NONINTERACTIVE=1 in the environment).
void ShowErrorMessage(const QString& text);
void SetErrorMessageSink(std::function<void(const QString&)> sink);

} // namespace qm
