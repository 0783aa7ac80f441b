#pragma once
#include <QString>
#include <stdexcept>

namespace qm {

// A database failure carrying SQLite's own message and result code.
class TSqlError : public std::runtime_error {
public:
    TSqlError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), FCode(code) {}
    int Code() const { return FCode; }
    QString Message() const { return QString::fromStdString(what()); }

private:
    int FCode;
};

} // namespace qm
