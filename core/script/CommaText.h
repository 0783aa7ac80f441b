#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The two text forms of a string list that the script text is made of.
//
// Comma text, written: the items joined by single commas. An item holding a
// comma, a double quote or any character with code 1 to 32 is enclosed in
// double quotes, with each double quote inside doubled. A list whose only
// item is empty is written as two double quotes; an empty list as "".
//
// Comma text, read: leading characters 1 to 32 are skipped; an item that
// begins with a double quote runs to the matching closing quote (a doubled
// quote stands for one; an unclosed quote runs to the end of the text); any
// other item runs to the next comma or the next character 1 to 32. After an
// item, characters 1 to 32, then one comma, then characters 1 to 32 again are
// skipped; a comma at the very end adds an empty item. So outside quotes a
// space separates items just as a comma does. Every input gives a defined
// list; reading never fails.
QString ToCommaText(const QStringList& items);
QStringList FromCommaText(const QString& text);

// Splits a text into lines separated by CR LF, a lone CR or a lone LF; a
// final line break adds no empty line.
QStringList SplitTextLines(const QString& text);

} // namespace qm
