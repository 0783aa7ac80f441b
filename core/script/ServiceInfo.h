/*
 * Declares the service block, the operation that holds a destination's settings and contact
 * details, and the names of the parameter keys it reads and writes. Each accessor of TServiceInfo
 * maps one key of the inherited parameter list to a typed value: flags through GetFlag and
 * SetFlag, the script type, mode and counts as decimal text, and contact fields as raw text
 * generated by a local macro. The class stores nothing of its own, so every getter reads the
 * parameter list at the time of the call.
 */
#pragma once
#include "core/script/IqueMode.h"
#include "core/script/Operation.h"

namespace qm {

// Stored as its integer value, and GetScryptType maps only the text "1" back to stBrightwire, so
// any other stored value reads as stNormal.
enum TScryptType : int { stNormal = 0, stBrightwire = 1 };

// Keys of the service block.
namespace ServiceKeys {
// Each property pairs with one of these strings, so changing a spelling changes which parameter
// that property reads and writes.
inline const QString IsBlackBox = QStringLiteral("ISBLACKBOX");
inline const QString IsDefault = QStringLiteral("ISDEFAULT");
inline const QString ScryptType = QStringLiteral("SCRYPTTYPE");
inline const QString UseDefaultIque = QStringLiteral("UseDefaultIque");
inline const QString IqueMode = QStringLiteral("IqueMode");
inline const QString PanelCount = QStringLiteral("PanelCount");
inline const QString IquePicsToSelect = QStringLiteral("IquePicsToSelect");
inline const QString UseMozRepl = QStringLiteral("UseMozRepl");
inline const QString UseAltIE = QStringLiteral("UseAltIE");
inline const QString UseChrome = QStringLiteral("UseChrome");
inline const QString AlwaysIque = QStringLiteral("AlwaysIque");
inline const QString LogoutScript = QStringLiteral("LogoutScript");
inline const QString UnickID = QStringLiteral("UnickID");
inline const QString AutoLogin = QStringLiteral("AutoLogin");
inline const QString LoginType = QStringLiteral("LoginType");
// The contact keys, in the order of the service block's accepted names.
inline const QString paramDestination = QStringLiteral("Destination");
inline const QString paramName = QStringLiteral("Name");
inline const QString paramAddress = QStringLiteral("Address");
inline const QString paramCity = QStringLiteral("City");
inline const QString paramState = QStringLiteral("State");
inline const QString paramZip = QStringLiteral("Zip");
inline const QString paramTel = QStringLiteral("Tel");
inline const QString paramTel2 = QStringLiteral("Tel2");
inline const QString paramTel3 = QStringLiteral("Tel3");
inline const QString paramCell = QStringLiteral("Cell");
inline const QString paramFax = QStringLiteral("Fax");
inline const QString paramContact = QStringLiteral("Contact");
inline const QString paramEmail = QStringLiteral("Email");
inline const QString paramAccountN = QStringLiteral("AccountN");
inline const QString paramDueDate = QStringLiteral("DueDate");
inline const QString paramSerialN = QStringLiteral("SerialN");
inline const QString paramFirstName = QStringLiteral("FirstName");
inline const QString paramGender = QStringLiteral("Gender");
inline const QString paramMiName = QStringLiteral("MiName");
inline const QString paramLastName = QStringLiteral("LastName");
inline const QString paramPOBox = QStringLiteral("POBox");
inline const QString paramPOBoxCity = QStringLiteral("POBoxCity");
inline const QString paramPOBoxState = QStringLiteral("POBoxState");
inline const QString paramPOBoxZip = QStringLiteral("POBoxZip");
inline const QString paramGroupID = QStringLiteral("GroupID");
inline const QString paramPos = QStringLiteral("Pos");
// Returns the 26 contact keys from paramDestination to paramPos in declaration order; UnickID and
// LoginType, though also plain-text properties, are not among them.
QStringList ContactKeys();
} // namespace ServiceKeys

// The service block: step 0 of every script, the destination's metadata.
// Every property is a key of the parameter list; setters write through
// SetParamValue (flags "1"/"0", numbers as decimal text, an empty text
// removes the key).
class TServiceInfo : public TOperation {
public:
    // Writes the defaults set in the .cpp, so a fresh block already holds its flag, mode and count
    // keys; GetPanelCount on it reads back 3.
    TServiceInfo();
    // Leaves the parameter list as TOperation's blank constructor makes it, without any of the
    // defaults the other constructor writes.
    explicit TServiceInfo(TBlank blank) : TOperation(blank) {}

    // Flag properties delegate to TOperation's GetFlag and SetFlag, so the text each flag is
    // stored as comes from that base class.
    bool GetIsBlackBox() const { return GetFlag(ServiceKeys::IsBlackBox); }
    void SetIsBlackBox(bool v) { SetFlag(ServiceKeys::IsBlackBox, v); }
    bool GetIsDefault() const { return GetFlag(ServiceKeys::IsDefault); }
    void SetIsDefault(bool v) { SetFlag(ServiceKeys::IsDefault, v); }
    TScryptType GetScryptType() const;
    // Writes "0" or "1", the same text GetScryptType tests, so both values round-trip.
    void SetScryptType(TScryptType v) { SetParamValue(ServiceKeys::ScryptType, QString::number(int(v))); }
    bool GetUseDefaultIque() const { return GetFlag(ServiceKeys::UseDefaultIque); }
    void SetUseDefaultIque(bool v) { SetFlag(ServiceKeys::UseDefaultIque, v); }
    // The stored ordinal when it is one in use, else imDef. Throws
    // TScriptError when the stored value is not an integer.
    TIqueMode GetIqueMode() const;
    // Stores the enum's ordinal as decimal text, which GetIqueMode parses back through ReadInteger
    // and IqueModeFromOrdinal.
    void SetIqueMode(TIqueMode v) { SetParamValue(ServiceKeys::IqueMode, QString::number(int(v))); }
    int GetPanelCount() const; // throws TScriptError on a non-integer
    // Any int is accepted with no range check, and GetPanelCount reads back exactly what was
    // written; for example, -1 is stored as "-1".
    void SetPanelCount(int v) { SetParamValue(ServiceKeys::PanelCount, QString::number(v)); }
    int GetIquePicsToSelect() const; // throws TScriptError on a non-integer
    void SetIquePicsToSelect(int v) { SetParamValue(ServiceKeys::IquePicsToSelect, QString::number(v)); }
    bool GetUseMozRepl() const { return GetFlag(ServiceKeys::UseMozRepl); }
    void SetUseMozRepl(bool v) { SetFlag(ServiceKeys::UseMozRepl, v); }
    bool GetUseAltIE() const { return GetFlag(ServiceKeys::UseAltIE); }
    void SetUseAltIE(bool v) { SetFlag(ServiceKeys::UseAltIE, v); }
    bool GetUseChrome() const { return GetFlag(ServiceKeys::UseChrome); }
    void SetUseChrome(bool v) { SetFlag(ServiceKeys::UseChrome, v); }
    bool GetAlwaysIque() const { return GetFlag(ServiceKeys::AlwaysIque); }
    void SetAlwaysIque(bool v) { SetFlag(ServiceKeys::AlwaysIque, v); }
    QString GetLogoutScript() const { return GetParamValue(ServiceKeys::LogoutScript); }
    void SetLogoutScript(const QString& v) { SetParamValue(ServiceKeys::LogoutScript, v); }

// Expands to a getter and setter pair over one text key, with no conversion in either direction.
// The property name differs from the key's name where given, as with Name1 over paramName.
#define QM_SERVICE_TEXT(Prop, Key)                                                                                     \
    QString Get##Prop() const { return GetParamValue(ServiceKeys::Key); }                                             \
    void Set##Prop(const QString& v) { SetParamValue(ServiceKeys::Key, v); }
    // Contact fields follow the order of ContactKeys; the last two uses of the macro cover UnickID
    // and LoginType, which are keys outside that list.
    QM_SERVICE_TEXT(Destination, paramDestination)
    QM_SERVICE_TEXT(Name1, paramName)
    QM_SERVICE_TEXT(Address, paramAddress)
    QM_SERVICE_TEXT(City, paramCity)
    QM_SERVICE_TEXT(State, paramState)
    QM_SERVICE_TEXT(Zip, paramZip)
    QM_SERVICE_TEXT(Tel, paramTel)
    QM_SERVICE_TEXT(Tel2, paramTel2)
    QM_SERVICE_TEXT(Tel3, paramTel3)
    QM_SERVICE_TEXT(Cell, paramCell)
    QM_SERVICE_TEXT(Fax, paramFax)
    QM_SERVICE_TEXT(Contact, paramContact)
    QM_SERVICE_TEXT(Email, paramEmail)
    QM_SERVICE_TEXT(AccountN, paramAccountN)
    QM_SERVICE_TEXT(DueDate, paramDueDate)
    QM_SERVICE_TEXT(SerialN, paramSerialN)
    QM_SERVICE_TEXT(FirstName, paramFirstName)
    QM_SERVICE_TEXT(Gender, paramGender)
    QM_SERVICE_TEXT(MiName, paramMiName)
    QM_SERVICE_TEXT(LastName, paramLastName)
    QM_SERVICE_TEXT(POBox, paramPOBox)
    QM_SERVICE_TEXT(POBoxCity, paramPOBoxCity)
    QM_SERVICE_TEXT(POBoxState, paramPOBoxState)
    QM_SERVICE_TEXT(POBoxZip, paramPOBoxZip)
    QM_SERVICE_TEXT(GroupID, paramGroupID)
    QM_SERVICE_TEXT(Pos, paramPos)
    QM_SERVICE_TEXT(UnickID, UnickID)
    QM_SERVICE_TEXT(LoginType, LoginType)
#undef QM_SERVICE_TEXT

    bool GetAutoLogin() const { return GetFlag(ServiceKeys::AutoLogin); }
    // Stored through SetFlag like the other flags. The constructor writes no default for this
    // flag, nor for ScryptType, IsDefault, AlwaysIque, LogoutScript or any text field.
    void SetAutoLogin(bool v) { SetFlag(ServiceKeys::AutoLogin, v); }
};

} // namespace qm
