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

} // namespace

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
    out += QLatin1String("COMMAND=");
    out += OperationName;
    out += QLatin1String("\r\n");
    FParamsValues.AppendCommaText(out);
    out += QLatin1String("\r\n");
}

bool TOperation::AcceptsName(QStringView name) const
{
    const quint64 print = TParamList::Fingerprint(name);
    for (qsizetype i = 0; i < FParamsNames.size(); ++i)
        if (TParamList::MayBeSame(FNamePrints.at(i), print) && TParamList::SameName(FParamsNames.at(i), name))
            return true;
    return false;
}

void TOperation::ParseOperationText(QStringView text)
{
    // The text's NAME=VALUE entries; of a name given twice the first counts.
    struct TEntry {
        QStringView Name;
        QStringView Value;
        quint64 Print;
        bool Taken = false;
    };
    // Items that needed unquoting live here (views into the text otherwise).
    QStringList unquoted;
    QVarLengthArray<TEntry, 32> entries;
    ForEachCommaItem(text, [&](QStringView item) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return; // no name: nothing a step could hold
        const QStringView name = item.left(eq);
        const quint64 print = TParamList::Fingerprint(name);
        for (const TEntry& e : entries)
            if (TParamList::MayBeSame(e.Print, print) && TParamList::SameName(e.Name, name))
                return;
        const std::less<const QChar*> before;
        if (before(item.data(), text.data()) || !before(item.data(), text.data() + text.size())) {
            unquoted.append(item.toString());
            item = unquoted.constLast();
        }
        entries.append({item.left(eq), item.mid(eq + 1), print});
    });

    const QStringList accepted = FParamsNames; // the loop below may add names
    const QList<quint64> prints = FNamePrints;
    for (qsizetype n = 0; n < accepted.size(); ++n) {
        const QString& name = accepted.at(n);
        const quint64 print = prints.at(n);
        QStringView value;
        for (TEntry& e : entries) {
            if (!e.Taken && TParamList::MayBeSame(e.Print, print) && TParamList::SameName(e.Name, name)) {
                e.Taken = true;
                value = e.Value;
                break;
            }
        }
        if (value.isEmpty() && KeepsValueWhenAbsent(name, FOperationType))
            continue;
        FParamsValues.SetValue(name, value.toString(), print);
    }
    // Names the step does not accept yet are kept, after the others.
    for (const TEntry& e : entries)
        if (!e.Taken && !e.Value.isEmpty())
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
    }
}

void TOperation::SetAcceptedNames(const QStringList& names)
{
    FParamsNames = names;
    FNamePrints.clear();
    for (const QString& n : names)
        FNamePrints.append(TParamList::Fingerprint(n));
}

void TOperation::MakeUnknown(const QString& commandWord)
{
    FOperationType = otUnknown;
    OperationName = commandWord;
    Description.clear();
    FParamsNames.clear();
    FNamePrints.clear();
    FParamsValues.Clear();
}

} // namespace qm
