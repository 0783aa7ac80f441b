/*
 * Implements the service block's numeric and script-type readers, the defaults a new block starts
 * with, and the ordered contact-key list. The integer getters share ReadInteger, which parses the
 * stored text and throws TScriptError on anything outside int, so the int() casts after it cannot
 * lose digits.
 */
#include "core/script/ServiceInfo.h"

#include "core/script/ScriptError.h"

#include <climits>

namespace qm {

namespace ServiceKeys {
QStringList ContactKeys()
{
    return {paramDestination, paramName,      paramAddress,  paramCity,      paramState,    paramZip,
            paramTel,         paramTel2,      paramTel3,     paramCell,      paramFax,      paramContact,
            paramEmail,       paramAccountN,  paramDueDate,  paramSerialN,   paramFirstName, paramGender,
            paramMiName,      paramLastName,  paramPOBox,    paramPOBoxCity, paramPOBoxState, paramPOBoxZip,
            paramGroupID,     paramPos};
}
} // namespace ServiceKeys

namespace {
// Trims, then parses in base 10 as long long so that values beyond int are caught: " 12 " gives
// 12, while "3000000000", "0x10" or blank text throw, quoting the untrimmed text and the key.
long long ReadInteger(const TOperation& op, const QString& key)
{
    const QString text = op.GetParamValue(key);
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < INT_MIN || value > INT_MAX)
        throw TScriptError(QStringLiteral("'%1' is not a valid integer value for %2").arg(text, key));
    return value;
}
} // namespace

TServiceInfo::TServiceInfo()
{
    SetIsBlackBox(false);
    SetIsVisible(false);
    SetEnabled(false);
    SetUseDefaultIque(true);
    SetIqueMode(im33New);
    SetPanelCount(3);
    SetIquePicsToSelect(1);
    SetUseMozRepl(false);
    SetUseAltIE(false);
    SetUseChrome(false);
}

TScryptType TServiceInfo::GetScryptType() const
{
    // Only the exact text "1" selects stBrightwire; "01" or " 1" read as stNormal.
    return GetParamValue(ServiceKeys::ScryptType) == QLatin1String("1") ? stBrightwire : stNormal;
}

TIqueMode TServiceInfo::GetIqueMode() const { return IqueModeFromOrdinal(ReadInteger(*this, ServiceKeys::IqueMode)); }

int TServiceInfo::GetPanelCount() const { return int(ReadInteger(*this, ServiceKeys::PanelCount)); }

int TServiceInfo::GetIquePicsToSelect() const { return int(ReadInteger(*this, ServiceKeys::IquePicsToSelect)); }

} // namespace qm
