/*
 * Decodes a column's UTF-8 bytes into one reused UTF-16 buffer and hands out a text that views it,
 * falling back to the statement's own conversion when the bytes are not valid UTF-8.
 */
#include "core/db/StoredTextReader.h"
#include "core/cipher/TextEncoding.h"
#include "core/db/SqliteStatement.h"

#include <algorithm>

namespace qm {

QString TStoredTextReader::Text(const TSqliteStatement& st, int column)
{
    if (column < 0)
        return {};
    const QByteArrayView bytes = st.TextBytes(column);
    if (bytes.isNull())
        return {};
    if (std::size_t(bytes.size()) > FCapacity) {
        // The buffer grows to at least double its size: capacity 100 with 150 bytes becomes 200
        // units.
        FCapacity = std::max<std::size_t>(std::size_t(bytes.size()), 2 * FCapacity);
        FUnits = std::make_unique<char16_t[]>(FCapacity);
    }
    // UTF-8 never takes more UTF-16 units than it has bytes
    const qsizetype units =
        DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()), FUnits.get());
    if (units < 0)
        return st.Text(column);
    return QString::fromRawData(reinterpret_cast<const QChar*>(FUnits.get()), units);
}

} // namespace qm
