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

} // namespace qm
