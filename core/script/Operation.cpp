#include "core/script/Operation.h"

#include "core/script/CommaText.h"

#include <algorithm>

namespace qm {
namespace {

// Names whose value a parameter line can only change, never remove: an
// absent or empty value in the text leaves the step's own value in place.
bool KeepsValueWhenAbsent(const QString& name, TOperationType type)
{
    static const QStringList kAlways = {
        QStringLiteral("DISPLAYNAME"), QStringLiteral("ISVISIBLE"),      QStringLiteral("HIDEVALUE"),
        QStringLiteral("UseDefaultIque"), QStringLiteral("IqueMode"),     QStringLiteral("PanelCount"),
        QStringLiteral("IquePicsToSelect"), QStringLiteral("UseMozRepl"), QStringLiteral("UseAltIE"),
        QStringLiteral("UseChrome"),      QStringLiteral("AlwaysIque"),
    };
    static const QStringList kPassword = {QStringLiteral("EXPIRED"), QStringLiteral("PWDOPTIONS"),
                                          QStringLiteral("DTCREATED")};
    if (kAlways.contains(name))
        return true;
    return type == otPassword && kPassword.contains(name);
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
    FAcceptedKeys = source.FAcceptedKeys;
    FParamsValues = source.FParamsValues;
}

QString TOperation::GetOperationText() const
{
    return QStringLiteral("COMMAND=") + OperationName + QStringLiteral("\r\n") + FParamsValues.CommaText() +
           QStringLiteral("\r\n");
}

void TOperation::ParseOperationText(const QString& text)
{
    // The text's entries by name; of a name given twice the first counts.
    struct TEntry {
        QString name;
        QString value;
    };
    QList<TEntry> entries;
    QHash<QString, qsizetype> byKey;
    for (const QString& item : FromCommaText(text)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue; // no name: nothing a step could hold
        const QString name = item.left(eq);
        const QString key = TParamList::Key(name);
        if (byKey.contains(key))
            continue;
        byKey.insert(key, entries.size());
        entries.append({name, item.mid(eq + 1)});
    }

    QSet<QString> done;
    const QStringList accepted = FParamsNames; // the loop below may add names
    for (const QString& name : accepted) {
        const QString key = TParamList::Key(name);
        if (done.contains(key))
            continue;
        done.insert(key);
        const auto it = byKey.constFind(key);
        const QString value = it == byKey.cend() ? QString() : entries.at(*it).value;
        if (value.isEmpty() && KeepsValueWhenAbsent(name, FOperationType))
            continue;
        FParamsValues.SetValue(name, value);
    }
    for (const TEntry& entry : entries) {
        const QString key = TParamList::Key(entry.name);
        if (done.contains(key) || entry.value.isEmpty())
            continue;
        done.insert(key);
        SetParamValue(entry.name, entry.value);
    }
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
    const QString key = TParamList::Key(name);
    if (FAcceptedKeys.contains(key))
        return;
    FAcceptedKeys.insert(key);
    FParamsNames.append(name);
}

void TOperation::SetAcceptedNames(const QStringList& names)
{
    FParamsNames = names;
    FAcceptedKeys.clear();
    for (const QString& n : names)
        FAcceptedKeys.insert(TParamList::Key(n));
}

void TOperation::MakeUnknown(const QString& commandWord)
{
    FOperationType = otUnknown;
    OperationName = commandWord;
    Description.clear();
    FParamsNames.clear();
    FAcceptedKeys.clear();
    FParamsValues.Clear();
}

} // namespace qm
