#pragma once
#include <QString>
#include <stdexcept>

namespace qm {

// A script text or script model that cannot be read or written as asked.
class TScriptError : public std::runtime_error {
public:
    explicit TScriptError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// A script text beyond what the script model takes: longer than its most
// characters, or of more steps than it holds. The message names the limit,
// in words that fit after a colon.
class TScriptLimitError : public TScriptError {
public:
    using TScriptError::TScriptError;
};

} // namespace qm
