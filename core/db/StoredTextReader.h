#pragma once
#include <QString>

#include <cstddef>
#include <memory>

namespace qm {

class TSqliteStatement;

// Reads stored encrypted texts of a statement's rows as text without making
// a text of each: a stored encrypted text is Base64 (ASCII), and a text made
// only to be decrypted would cost a memory block and a conversion a row. The
// bytes are widened into one buffer, which the text handed out views until
// the next text is read; a caller that keeps it makes a copy of its own.
class TStoredTextReader {
public:
    // The column's text of the current row; a null text for NULL or a
    // negative column. Bytes that are not UTF-8 are read as the statement
    // reads them (with replacements), into a text of their own.
    QString Text(const TSqliteStatement& st, int column);

private:
    std::unique_ptr<char16_t[]> FUnits;
    std::size_t FCapacity = 0;
};

} // namespace qm
