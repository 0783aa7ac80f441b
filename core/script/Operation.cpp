#include "core/script/Operation.h"

#include "core/script/CommaText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <functional>
#include <vector>

namespace qm {
namespace {

// Names whose value a parameter line can only change, never remove: an
// absent or empty value in the text leaves the step's own value in place.
bool KeepsValueWhenAbsent(const QString& name, TOperationType type)
{
    static const QLatin1String kAlways[] = {
        QLatin1String("DISPLAYNAME"),      QLatin1String("ISVISIBLE"),  QLatin1String("HIDEVALUE"),
        QLatin1String("UseDefaultIque"),   QLatin1String("IqueMode"),   QLatin1String("PanelCount"),
        QLatin1String("IquePicsToSelect"), QLatin1String("UseMozRepl"), QLatin1String("UseAltIE"),
        QLatin1String("UseChrome"),        QLatin1String("AlwaysIque"),
    };
    static const QLatin1String kPassword[] = {QLatin1String("EXPIRED"), QLatin1String("PWDOPTIONS"),
                                              QLatin1String("DTCREATED")};
    for (const QLatin1String& n : kAlways)
        if (name.size() == n.size() && name == n)
            return true;
    if (type == otPassword)
        for (const QLatin1String& n : kPassword)
            if (name.size() == n.size() && name == n)
                return true;
    return false;
}

// Shared flag values: most parameter lines hold them, and a value that
// shares one needs no text of its own.
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// The text of a value read from a parameter line: the step's own value
// when it is the same (shared, not copied), else a new text. (The own
// value is only read through a view: QString::utf16() makes a text of
// fromRawData a copy of its own in place, which would change the
// templates' entries that every thread's steps share.)
QString ValueText(QStringView value, const QString* own)
{
    const qsizetype n = value.size();
    if (n == 1) {
        if (value.front() == QLatin1Char('1'))
            return kOne;
        if (value.front() == QLatin1Char('0'))
            return kZero;
    }
    if (own && own->size() == n && CommaScan::SameUnits(value.utf16(), QStringView(*own).utf16(), n))
        return *own;
    // (a value of a parameter line holds a line break only when it was quoted)
    return TParamList::WithoutLineBreaks(value.toString());
}

} // namespace

// The names a step accepts (no two the same but for letter case) and their
// TParamList::Fingerprint. A shared table (a template's) also has a table
// from fingerprint to name by open addressing, made only when no name has
// the fingerprint 0 (which may meet any name) and the names fill at most
// half of it.
struct TOperation::TNameTable {
    QStringList Names;
    QList<quint64> Prints;
    bool Shared = false;
    bool Indexed = false;
    // Of a template's table: the accepted name of each of the template's
    // own entries, in their order (-1 for none); the order in which a
    // copy's parameter line names them when written (the template's own
    // entries, then the other accepted names), and the place of each
    // accepted name in that order.
    std::vector<qint16> TemplateEntries;
    std::vector<qint16> LineOrder;
    std::vector<qint16> LinePlace;
    qsizetype OwnNamed = 0; // how many of LineOrder's first names the template's entries have
    static constexpr int SlotCount = 128;
    qint16 Slots[SlotCount];

    static int Home(quint64 print) { return int((print ^ (print >> 29)) & (SlotCount - 1)); }

    // A table of a step's own with the same names.
    static std::unique_ptr<TNameTable> CopyOf(const TNameTable& other)
    {
        auto table = std::make_unique<TNameTable>();
        table->Names = other.Names;
        table->Prints = other.Prints;
        return table;
    }

    void MakeIndex()
    {
        Indexed = false;
        if (Prints.size() > SlotCount / 2)
            return;
        std::fill(std::begin(Slots), std::end(Slots), qint16(-1));
        for (qsizetype i = 0; i < Prints.size(); ++i) {
            if (Prints.at(i) == 0)
                return;
            int slot = Home(Prints.at(i));
            while (Slots[slot] >= 0)
                slot = (slot + 1) & (SlotCount - 1);
            Slots[slot] = qint16(i);
        }
        Indexed = true;
    }
};

const TOperation::TNameTable& TOperation::NoNames()
{
    static const TNameTable none = [] {
        TNameTable table;
        table.Shared = true;
        return table;
    }();
    return none;
}

TOperation::TOperation()
    : FNames(&NoNames())
{
    SetParamValue(ScriptKeys::IsVisible, QStringLiteral("1"));
    FParamsValues.SetValue(ScriptKeys::Enabled, QStringLiteral("0"));
}

TOperation::TOperation(TBlank)
    : FNames(&NoNames())
{
}

TOperation::~TOperation() = default;

const QStringList& TOperation::ParamsNames() const { return FNames->Names; }

TOperation::TNameTable& TOperation::OwnNames()
{
    // (a table of the step's own is never shared: only the templates share
    // theirs, and they never change)
    if (!FOwnNames) {
        FOwnNames = TNameTable::CopyOf(*FNames);
        FNames = FOwnNames.get();
    }
    return *FOwnNames;
}

void TOperation::Assign(const TOperation& source)
{
    if (&source == this)
        return;
    AssignAllButEntries(source);
    FParamsValues = source.FParamsValues;
}

void TOperation::AssignAllButEntries(const TOperation& source)
{
    OperationName = source.OperationName;
    Description = source.Description;
    FOperationType = source.FOperationType;
    if (source.FNames->Shared) {
        FOwnNames.reset();
        FNames = source.FNames;
    } else {
        FOwnNames = TNameTable::CopyOf(*source.FNames);
        FNames = FOwnNames.get();
    }
}

const char16_t* TOperation::AssignParsed(const TOperation& source, const char16_t* line, const char16_t* end)
{
    AssignAllButEntries(source);
    // (only a template owns a shared table)
    const bool fromTemplate = source.FOwnNames && source.FOwnNames->Shared;
    return ReadParameterLine(line, end, true, source.FParamsValues, fromTemplate ? source.FNames : nullptr);
}

const char16_t* TOperation::ReadParameterLine(const char16_t* line, const char16_t* end)
{
    return ReadParameterLine(line, end, true, FParamsValues, nullptr);
}

QString TOperation::GetOperationText() const
{
    QString text;
    AppendOperationText(text);
    return text;
}

void TOperation::AppendOperationText(QString& out) const
{
    AppendUnits(out, u"COMMAND=");
    AppendUnits(out, OperationName);
    AppendUnits(out, u"\r\n");
    FParamsValues.AppendCommaText(out);
    AppendUnits(out, u"\r\n");
}

bool TOperation::AcceptsName(QStringView name) const
{
    return IndexOfAcceptedName(name, TParamList::Fingerprint(name)) >= 0;
}

qsizetype TOperation::IndexOfAcceptedName(QStringView name, quint64 print, qsizetype from) const
{
    const TNameTable& names = *FNames;
    const quint64* prints = names.Prints.constData();
    if (names.Indexed && print != 0) {
        for (int slot = TNameTable::Home(print);; slot = (slot + 1) & (TNameTable::SlotCount - 1)) {
            const qsizetype i = names.Slots[slot];
            if (i < 0)
                return -1;
            if (prints[i] == print && TParamList::SameName(names.Names.at(i), name))
                return i;
        }
    }
    // From the place given round to it again: a parameter line mostly lists
    // the names in the order the step accepts them.
    const qsizetype n = names.Prints.size();
    if (from < 0 || from >= n)
        from = 0;
    for (qsizetype k = 0, i = from; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
        if (TParamList::MayBeSame(prints[i], print) && TParamList::SameName(names.Names.at(i), name))
            return i;
    return -1;
}

void TOperation::ParseOperationText(QStringView text)
{
    ReadParameterLine(text.utf16(), text.utf16() + text.size(), false, FParamsValues, nullptr);
}

const char16_t* TOperation::ReadParameterLine(const char16_t* const p, const char16_t* const end, bool toLineEnd,
                                             const TParamList& oldList, const TNameTable* fromTemplate)
{
    const QStringView text(p, end - p);
    // The text's NAME=VALUE entries; of a name given twice the first counts.
    struct TEntry {
        QStringView Name;
        QStringView Value;
        quint64 Print;
        qsizetype Accepted; // the accepted name it fills, -1 for none
    };
    // Items that needed unquoting live here (views into the text otherwise).
    QStringList unquoted;
    QVarLengthArray<TEntry, 32> entries;
    // Each entry fills the accepted name of its own (names are unique but
    // for letter case on both sides, so each meets one at most); a second
    // entry for an accepted name is told by that name's entry being taken.
    const TNameTable& names = *FNames;
    const qsizetype acceptedCount = names.Names.size();
    // for each accepted name: the entry that fills it, kNone, or kHeld once
    // the old list's entry of that name has been placed
    constexpr qsizetype kNone = -1, kHeld = -2;
    QVarLengthArray<qsizetype, 64> entryOf;
    entryOf.resize(acceptedCount);
    std::fill(entryOf.begin(), entryOf.end(), kNone);
    qsizetype hint = 0;
    // Read into a template's copy, a line mostly names the accepted names
    // spelled as accepted and in the order such a copy writes them: each
    // item is first taken for the name that order expects next.
    const qint16* const lineOrder = fromTemplate ? fromTemplate->LineOrder.data() : nullptr;
    const qsizetype lineOrderSize = fromTemplate ? qsizetype(fromTemplate->LineOrder.size()) : 0;
    qsizetype expected = 0;
    const auto visit = [&](QStringView item) {
        qsizetype eq = 0;
        quint64 print = 0;
        qsizetype j = -1;
        if (expected < lineOrderSize) {
            const qsizetype e = lineOrder[expected];
            const QString& accepted = names.Names.at(e);
            const qsizetype n = accepted.size();
            if (item.size() > n && item.utf16()[n] == u'='
                && CommaScan::SameUnits(item.utf16(), QStringView(accepted).utf16(), n)) {
                // (an accepted name holds no "=")
                j = e;
                eq = n;
            }
        }
        if (j < 0) {
            print = TParamList::EntryFingerprint(item, eq);
            if (eq == 0 || eq == item.size())
                return; // no name: nothing a step could hold
            j = IndexOfAcceptedName(item.left(eq), print, hint);
        }
        if (lineOrder && j >= 0)
            expected = fromTemplate->LinePlace[std::size_t(j)] + 1;
        const QStringView name = item.left(eq);
        if (j >= 0) {
            if (entryOf[j] >= 0)
                return;
        } else {
            for (const TEntry& e : entries)
                if (e.Accepted < 0 && TParamList::MayBeSame(e.Print, print) && TParamList::SameName(e.Name, name))
                    return;
        }
        const std::less<const QChar*> before;
        if (before(item.data(), text.data()) || !before(item.data(), text.data() + text.size())) {
            unquoted.append(item.toString());
            item = unquoted.constLast();
        }
        if (j >= 0) {
            entryOf[j] = entries.size();
            hint = j + 1;
        }
        entries.append({item.left(eq), item.mid(eq + 1), print, j});
    };
    const char16_t* lineEnd = end;
    if (toLineEnd)
        lineEnd = ForEachCommaItemOfLine(p, end, visit);
    else
        ForEachCommaItem(text, visit);

    const auto valueFor = [&](qsizetype accepted) {
        const qsizetype k = entryOf[accepted];
        return k < 0 ? QStringView() : entries[k].Value;
    };

    // The new list in one pass, as setting each accepted name in turn would
    // leave it: an entry the step holds keeps its place (the name then
    // spelled as accepted) or goes when the text has no value for it (but
    // for the names that keep theirs); accepted names the step did not hold
    // follow in their order; then the names the step does not accept yet,
    // in the order of the text, which become accepted names.
    const QList<TParamList::TItem>& old = oldList.FItems;
    // (made at its largest and written in place, then cut to what was
    // written: appending one by one costs more than the entries' own work;
    // of a template's, the entries that fill its own entries' names add
    // none)
    qsizetype largest = old.size() + entries.size();
    if (fromTemplate)
        for (const TEntry& e : entries)
            if (e.Accepted >= 0 && fromTemplate->LinePlace[std::size_t(e.Accepted)] < fromTemplate->OwnNamed)
                --largest;
    QList<TParamList::TItem> items(largest);
    TParamList::TItem* const first = items.data();
    TParamList::TItem* out = first;
    const auto put = [&out](const QString& name, QString value, quint64 print) {
        out->Name = QString(name);
        out->Value = std::move(value);
        out->Print = print;
        ++out;
    };
    hint = 0;
    const qint16* const oldAccepted = fromTemplate ? fromTemplate->TemplateEntries.data() : nullptr;
    for (qsizetype k = 0; k < old.size(); ++k) {
        const TParamList::TItem& item = old.at(k);
        const qsizetype j = oldAccepted ? oldAccepted[k] : IndexOfAcceptedName(item.Name, item.Print, hint);
        if (j < 0) {
            put(item.Name, item.Value, item.Print);
            continue;
        }
        hint = j + 1;
        const QStringView value = valueFor(j);
        entryOf[j] = kHeld;
        if (value.isEmpty()) {
            if (KeepsValueWhenAbsent(names.Names.at(j), FOperationType))
                put(item.Name, item.Value, item.Print);
            continue;
        }
        put(names.Names.at(j), ValueText(value, &item.Value), names.Prints.at(j));
    }
    for (qsizetype j = 0; j < acceptedCount; ++j) {
        const QStringView value = valueFor(j);
        if (!value.isEmpty())
            put(names.Names.at(j), ValueText(value, nullptr), names.Prints.at(j));
    }
    items.resize(out - first);
    FParamsValues.FItems = std::move(items);

    for (const TEntry& e : entries)
        if (e.Accepted < 0 && !e.Value.isEmpty())
            SetParamValue(e.Name.toString(), e.Value.toString());
    return lineEnd;
}

void TOperation::SetParamValue(const QString& paramName, const QString& value)
{
    FParamsValues.SetValue(paramName, value);
    AddAcceptedName(paramName);
}

QString TOperation::GetDisplayValue() const
{
    const QString value = GetValue();
    if (FOperationType == otRoboLogin) {
        const qsizetype slash = std::max(value.lastIndexOf(QLatin1Char('\\')), value.lastIndexOf(QLatin1Char('/')));
        QString fileName = value.mid(slash + 1);
        const qsizetype ext = fileName.indexOf(QStringLiteral(".rfp"));
        if (ext >= 0)
            fileName.truncate(ext);
        return fileName;
    }
    if (FOperationType == otActivateWindow && value.isEmpty())
        return GetParamValue(ScriptKeys::WindowClass);
    return value;
}

void TOperation::AddAcceptedName(const QString& name)
{
    const quint64 print = TParamList::Fingerprint(name);
    if (IndexOfAcceptedName(name, print) < 0) {
        TNameTable& own = OwnNames();
        own.Names.append(name);
        own.Prints.append(print);
    }
}

void TOperation::SetAcceptedNames(const QStringList& names)
{
    FOwnNames = std::make_unique<TNameTable>();
    FNames = FOwnNames.get();
    FOwnNames->Names = names;
    for (const QString& n : names)
        FOwnNames->Prints.append(TParamList::Fingerprint(n));
}

void TOperation::MakeTemplate()
{
    TNameTable& table = OwnNames();
    table.MakeIndex();
    table.TemplateEntries.clear();
    table.LineOrder.clear();
    table.LinePlace.assign(std::size_t(table.Names.size()), -1);
    const auto placeNext = [&table](qsizetype j) {
        table.LinePlace[std::size_t(j)] = qint16(table.LineOrder.size());
        table.LineOrder.push_back(qint16(j));
    };
    for (qsizetype k = 0; k < FParamsValues.Count(); ++k) {
        const TParamList::TItem& item = FParamsValues.FItems.at(k);
        const qsizetype j = IndexOfAcceptedName(item.Name, item.Print);
        table.TemplateEntries.push_back(qint16(j));
        if (j >= 0)
            placeNext(j);
    }
    table.OwnNamed = qsizetype(table.LineOrder.size());
    for (qsizetype j = 0; j < table.Names.size(); ++j)
        if (table.LinePlace[std::size_t(j)] < 0)
            placeNext(j);
    table.Shared = true;
}

void TOperation::MakeUnknown(const QString& commandWord)
{
    FOperationType = otUnknown;
    OperationName = commandWord;
    Description.clear();
    FOwnNames.reset();
    FNames = &NoNames();
    FParamsValues.Clear();
}

} // namespace qm
