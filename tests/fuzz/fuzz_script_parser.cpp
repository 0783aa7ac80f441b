// Reads arbitrary bytes as a destination script text. The parser must give
// a script or a TScriptError, never crash; what it writes must read back to
// the same text.
#include "core/script/CommaText.h"
#include "core/script/ScriptError.h"
#include "core/script/ScriptParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // The comma-text reader and writer on their own.
    const QStringList items = qm::FromCommaText(text);
    if (qm::FromCommaText(qm::ToCommaText(items)) != items)
        std::abort();
    // The fast readers the parser uses read as the plain ones do.
    QStringList fast;
    qm::ForEachCommaItem(text, [&fast](QStringView item) { fast.append(item.toString()); });
    QStringList lines;
    qm::ForEachTextLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
    if (fast != items || lines != qm::SplitTextLines(text))
        std::abort();
    // Read line by line in the whole text, as each line alone reads.
    const char16_t* p = QStringView(text).utf16();
    const char16_t* const end = p + text.size();
    for (const QString& line : lines) {
        QStringList ofLine;
        const char16_t* const lineEnd =
            qm::ForEachCommaItemOfLine(p, end, [&ofLine](QStringView item) { ofLine.append(item.toString()); });
        if (ofLine != qm::FromCommaText(line) || QStringView(p, lineEnd - p) != line)
            std::abort();
        p = qm::NextLineStart(lineEnd, end);
    }

    qm::TScriptParser parser;
    try {
        parser.ParseOperationsText(text);
    } catch (const qm::TScriptError&) {
        return 0;
    }
    const QString once = parser.GetOperationsText();
    qm::TScriptParser again;
    again.ParseOperationsText(once);
    if (again.GetOperationsText() != once)
        std::abort();

    // The queries must not fail on what was read, apart from the documented
    // conversion errors of numeric keys.
    (void)parser.IsEmptyScript();
    (void)parser.GetFirstEnabledOperation({qm::otServiceInfo});
    try {
        (void)parser.GetFirstPreExpiredOperation(45000);
        (void)parser.ServiceInfo()->GetIqueMode();
    } catch (const qm::TScriptError&) {
    }
    for (const auto& op : parser.OperationList())
        (void)op->GetDisplayValue();
    return 0;
}
