#pragma once
#include "core/script/ParamList.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace qm {

// The kind of a script step; the ordinal is part of what the program relies
// on. otUnknown marks a step whose command word names no template: it is
// kept and written back unchanged, and never acted on.
enum TOperationType : std::uint8_t {
    otUserName = 0,
    otPassword = 1,
    otCustomText = 2,
    otPressKey = 3,
    otRoboLogin = 4,
    otRunProgram = 5,
    otActivateWindow = 6,
    otDelay = 7,
    otURL = 8,
    otEmail = 9,
    otTel = 10,
    otServiceInfo = 11,
    otRunBrightwire = 12,
    otRunProgramSpecial = 13,
    otBrowserVirtual = 14,
    otNextPage = 15,
    otURL2 = 16,
    otFIELD2 = 17,
    otURLMOBI = 18,
    otContent = 19,
    otContent2 = 20,
    otAndroidApp = 21,
    otUnknown = 255,
};

// A set of step kinds.
class TOperationTypes {
public:
    TOperationTypes() = default;
    TOperationTypes(std::initializer_list<TOperationType> types)
    {
        for (TOperationType t : types)
            FBits.set(t);
    }
    bool Contains(TOperationType t) const { return FBits.test(t); }
    void Include(TOperationType t) { FBits.set(t); }
    void Exclude(TOperationType t) { FBits.reset(t); }

private:
    std::bitset<256> FBits;
};

// Keys of a step's parameter list.
namespace ScriptKeys {
inline const QString DisplayName = QStringLiteral("DISPLAYNAME");
inline const QString IsVisible = QStringLiteral("ISVISIBLE");
inline const QString Enabled = QStringLiteral("ENABLED");
inline const QString Value = QStringLiteral("VALUE");
inline const QString HideValue = QStringLiteral("HIDEVALUE");
inline const QString RoboLoginPwd = QStringLiteral("ROBOLOGINPWD");
inline const QString Params = QStringLiteral("PARAMS");
inline const QString WindowClass = QStringLiteral("WINDOWCLASS");
inline const QString Expired = QStringLiteral("EXPIRED");
inline const QString PwdOptions = QStringLiteral("PWDOPTIONS");
inline const QString DtCreated = QStringLiteral("DTCREATED");
} // namespace ScriptKeys

// One step of a destination script: a command word and a NAME=VALUE list.
// The accepted names are the names this step takes over from a script text.
class TOperation {
public:
    TOperation();
    // An operation without any entry, to be filled by Assign.
    struct TBlank {};
    explicit TOperation(TBlank);
    virtual ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    // Copies command word, description, type, the accepted names and the
    // parameter list (each replaced whole); the default value is not copied.
    void Assign(const TOperation& source);

    // The two lines of this step, each ended by CR LF.
    QString GetOperationText() const;
    void AppendOperationText(QString& out) const;
    // Fills the parameter list from one parameter line (comma text). Names
    // the step accepts take the text's value (an absent or empty value
    // removes the entry, except for the names that keep their value);
    // names the step does not accept yet are kept too, after the others, in
    // the order of the text, and become accepted names.
    void ParseOperationText(const QString& text) { ParseOperationText(QStringView(text)); }
    void ParseOperationText(QStringView text);

    void SetParamValue(const QString& paramName, const QString& value);
    QString GetParamValue(QStringView paramName) const { return FParamsValues.Value(paramName); }

    QString GetValue() const { return GetParamValue(ScriptKeys::Value); }
    void SetValue(const QString& value) { FParamsValues.SetValue(ScriptKeys::Value, value); }
    bool GetEnabled() const { return GetFlag(ScriptKeys::Enabled); }
    void SetEnabled(bool value) { FParamsValues.SetValue(ScriptKeys::Enabled, FlagText(value)); }
    bool GetHideValue() const { return GetFlag(ScriptKeys::HideValue); }
    void SetHideValue(bool value) { FParamsValues.SetValue(ScriptKeys::HideValue, FlagText(value)); }
    bool GetIsVisible() const { return GetFlag(ScriptKeys::IsVisible); }
    void SetIsVisible(bool value) { SetParamValue(ScriptKeys::IsVisible, FlagText(value)); }
    QString GetDisplayName() const { return GetParamValue(ScriptKeys::DisplayName); }
    void SetDisplayName(const QString& value) { SetParamValue(ScriptKeys::DisplayName, value); }
    // What an editor shows as the step's value (see the command words).
    QString GetDisplayValue() const;

    TOperationType OperationType() const { return FOperationType; }
    const QStringList& ParamsNames() const;
    const TParamList& ParamsValues() const { return FParamsValues; }
    TParamList& ParamsValues() { return FParamsValues; }
    bool AcceptsName(QStringView name) const;

    QString OperationName; // the command word
    QString Description;
    QString DefaultValue;  // set on a few templates only; copies do not carry it

protected:
    bool GetFlag(QStringView name) const
    {
        const qsizetype i = FParamsValues.Find(name);
        return i >= 0 && FParamsValues.ValueAt(i) == QLatin1String("1");
    }
    void SetFlag(const QString& name, bool value) { SetParamValue(name, FlagText(value)); }
    static QString FlagText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

private:
    friend class TScriptParser;
    struct TNameTable; // the accepted names (see FNames)
    // Assign(source) without the parameter list, then the list read from
    // the parameter line that begins at line (in a text that ends at end)
    // as ParseOperationText reads that line into the source's: how a
    // script's steps are made from the templates. Returns the line's end
    // (its first CR or LF, or end).
    const char16_t* AssignParsed(const TOperation& source, const char16_t* line, const char16_t* end);
    // ParseOperationText of the parameter line that begins at line, the
    // same way.
    const char16_t* ReadParameterLine(const char16_t* line, const char16_t* end);
    void AssignAllButEntries(const TOperation& source);
    // The parameter list read from the text from p to end (with toLineEnd
    // only up to its first line break) into a copy of old; fromTemplate:
    // the table of the template whose own list old is, when it is one.
    // Returns where the reading stopped.
    const char16_t* ReadParameterLine(const char16_t* p, const char16_t* end, bool toLineEnd, const TParamList& old,
                                      const TNameTable* fromTemplate);
    // Makes this operation a template: from now on it never changes, and
    // its copies read its accepted names in place.
    void MakeTemplate();
    // The position of the accepted name that is name (print: its
    // TParamList::Fingerprint), -1 when none is; the search begins at from.
    qsizetype IndexOfAcceptedName(QStringView name, quint64 print, qsizetype from = 0) const;
    void AddAcceptedName(const QString& name);
    void SetAcceptedNames(const QStringList& names);
    void MakeUnknown(const QString& commandWord);

    // The accepted names, through FNames: a template's table, which never
    // changes and which the template's copies read in place (the templates
    // stay until the program ends), or a table of the step's own, made when
    // its names first change.
    static const TNameTable& NoNames(); // shared and empty
    TNameTable& OwnNames(); // the step's own table, made from FNames first when it reads a shared one

    TOperationType FOperationType = otUserName;
    const TNameTable* FNames;
    std::unique_ptr<TNameTable> FOwnNames;
    TParamList FParamsValues;
};

} // namespace qm
