#pragma once
#include <QString>
#include <stdexcept>

namespace qm {

// A schema ladder step that could not be completed. The step's changes were
// rolled back: the file stays at the version it had before the step.
class TLadderError : public std::runtime_error {
public:
    TLadderError(int step, const QString& message)
        : std::runtime_error(Describe(step, message).toStdString()), FStep(step) {}
    // The step that failed; 0 when the ladder could not start.
    int Step() const { return FStep; }
    QString Message() const { return QString::fromStdString(what()); }

private:
    static QString Describe(int step, const QString& message)
    {
        return step > 0 ? QStringLiteral("step %1: %2").arg(step).arg(message) : message;
    }
    int FStep;
};

} // namespace qm
