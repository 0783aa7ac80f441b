#include "core/script/Operation.h"

#include "core/script/CommaText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <functional>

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
// when it is the same (shared, not copied), else a new text.
QString ValueText(QStringView value, const QString* own)
{
    const qsizetype n = value.size();
    if (own && own->size() == n && std::equal(value.utf16(), value.utf16() + n, own->utf16()))
        return *own;
    if (n == 1) {
        if (value.front() == QLatin1Char('1'))
            return kOne;
        if (value.front() == QLatin1Char('0'))
            return kZero;
    }
    // (a value of a parameter line holds a line break only when it was quoted)
    return TParamList::WithoutLineBreaks(value.toString());
}

} // namespace

// Open addressing over the fingerprints; made only when no name has the
// fingerprint 0 (which may meet any name) and the names fill at most half
// the table.
struct TOperation::TNameIndex {
    static constexpr int SlotCount = 128;
    qint16 Slots[SlotCount];

    static int Home(quint64 print) { return int((print ^ (print >> 29)) & (SlotCount - 1)); }

    static std::shared_ptr<const TNameIndex> Make(const QList<quint64>& prints)
    {
        if (prints.size() > SlotCount / 2)
            return nullptr;
        auto index = std::make_shared<TNameIndex>();
        std::fill(std::begin(index->Slots), std::end(index->Slots), qint16(-1));
        for (qsizetype i = 0; i < prints.size(); ++i) {
            if (prints.at(i) == 0)
                return nullptr;
            int slot = Home(prints.at(i));
            while (index->Slots[slot] >= 0)
                slot = (slot + 1) & (SlotCount - 1);
            index->Slots[slot] = qint16(i);
        }
        return index;
    }
};

TOperation::TOperation()
{
    SetParamValue(ScriptKeys::IsVisible, QStringLiteral("1"));
    FParamsValues.SetValue(ScriptKeys::Enabled, QStringLiteral("0"));
}

void TOperation::Assign(const TOperation& source)
{
    if (&source == this)
        return;
    OperationName = source.OperationName;
    Description = source.Description;
    FOperationType = source.FOperationType;
    FParamsNames = source.FParamsNames;
    FNamePrints = source.FNamePrints;
    FNameIndex = source.FNameIndex;
    FParamsValues = source.FParamsValues;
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
    const quint64* prints = FNamePrints.constData();
    if (FNameIndex && print != 0) {
        for (int slot = TNameIndex::Home(print);; slot = (slot + 1) & (TNameIndex::SlotCount - 1)) {
            const qsizetype i = FNameIndex->Slots[slot];
            if (i < 0)
                return -1;
            if (prints[i] == print && TParamList::SameName(FParamsNames.at(i), name))
                return i;
        }
    }
    // From the place given round to it again: a parameter line mostly lists
    // the names in the order the step accepts them.
    const qsizetype n = FNamePrints.size();
    if (from < 0 || from >= n)
        from = 0;
    for (qsizetype k = 0, i = from; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
        if (TParamList::MayBeSame(prints[i], print) && TParamList::SameName(FParamsNames.at(i), name))
            return i;
    return -1;
}

void TOperation::ParseOperationText(QStringView text)
{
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
    const qsizetype acceptedCount = FParamsNames.size();
    QVarLengthArray<qsizetype, 64> entryOf(acceptedCount, -1);
    qsizetype hint = 0;
    ForEachCommaItem(text, [&](QStringView item) {
        qsizetype eq = 0;
        const quint64 print = TParamList::EntryFingerprint(item, eq);
        if (eq == 0 || eq == item.size())
            return; // no name: nothing a step could hold
        const QStringView name = item.left(eq);
        const qsizetype j = IndexOfAcceptedName(name, print, hint);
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
    });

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
    const QList<TParamList::TItem>& old = FParamsValues.FItems;
    QList<TParamList::TItem> items;
    items.reserve(old.size() + entries.size());
    QVarLengthArray<bool, 64> held(acceptedCount, false);
    hint = 0;
    for (const TParamList::TItem& item : old) {
        const qsizetype j = IndexOfAcceptedName(item.Name, item.Print, hint);
        if (j < 0) {
            items.append(item);
            continue;
        }
        hint = j + 1;
        held[j] = true;
        const QStringView value = valueFor(j);
        if (value.isEmpty()) {
            if (KeepsValueWhenAbsent(FParamsNames.at(j), FOperationType))
                items.append(item);
            continue;
        }
        items.append({FParamsNames.at(j), ValueText(value, &item.Value), FNamePrints.at(j)});
    }
    for (qsizetype j = 0; j < acceptedCount; ++j) {
        const QStringView value = valueFor(j);
        if (held[j] || value.isEmpty())
            continue;
        items.append({FParamsNames.at(j), ValueText(value, nullptr), FNamePrints.at(j)});
    }
    FParamsValues.FItems = std::move(items);

    for (const TEntry& e : entries)
        if (e.Accepted < 0 && !e.Value.isEmpty())
            SetParamValue(e.Name.toString(), e.Value.toString());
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
    if (!AcceptsName(name)) {
        FParamsNames.append(name);
        FNamePrints.append(TParamList::Fingerprint(name));
        FNameIndex.reset();
    }
}

void TOperation::SetAcceptedNames(const QStringList& names)
{
    FParamsNames = names;
    FNamePrints.clear();
    for (const QString& n : names)
        FNamePrints.append(TParamList::Fingerprint(n));
    FNameIndex = TNameIndex::Make(FNamePrints);
}

void TOperation::MakeUnknown(const QString& commandWord)
{
    FOperationType = otUnknown;
    OperationName = commandWord;
    Description.clear();
    FParamsNames.clear();
    FNamePrints.clear();
    FNameIndex.reset();
    FParamsValues.Clear();
}

} // namespace qm
