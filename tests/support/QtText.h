#pragma once
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// Qt text in the tests, shared by every test that needs it (an inline
// function must read the same in every file of a test program).

// How GoogleTest prints Qt's strings and string lists in the message of a
// failed expectation.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QLatin1Char('|')).toStdString(); }

// S("...") is the QString of a UTF-8 literal; S(text) is a QString as the
// std::string that GoogleTest's messages take.
inline QString S(const char* text) { return QString::fromUtf8(text); }
inline std::string S(const QString& s) { return s.toStdString(); }
