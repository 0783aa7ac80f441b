#pragma once
#include "core/files/LocalFault.h"

#include <QString>
#include <stdexcept>

namespace qm {

// A schema ladder step that could not be completed. The step's changes were
// rolled back: the file stays at the version it had before the step.
class TLadderError : public std::runtime_error {
public:
    TLadderError(int step, const QString& message, const TLocalFault& local = {})
        : std::runtime_error(Describe(step, message).toStdString()), FStep(step), FLocal(local) {}
    // The step that failed; 0 when the ladder could not start.
    int Step() const { return FStep; }
    QString Message() const { return QString::fromStdString(what()); }
    // Set when the step failed for this computer's sake (a full disk, a
    // disk error), not for the file's.
    const TLocalFault& Local() const { return FLocal; }

private:
    static QString Describe(int step, const QString& message)
    {
        return step > 0 ? QStringLiteral("step %1: %2").arg(step).arg(message) : message;
    }
    int FStep;
    TLocalFault FLocal;
};

} // namespace qm
