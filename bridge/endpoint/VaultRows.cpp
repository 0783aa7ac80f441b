/*
 * Reads one destination's row from RECORDS, decrypts and parses its stored script, and fills
 * TDestinationValues from the first matching steps of several command words. The match part comes
 * from ReadDestinationMatch, and the faces level from the parsed service settings. DateOfBirthText
 * formats a stored day number for the form-fill replies.
 */
#include "bridge/endpoint/VaultRows.h"

#include "bridge/endpoint/FacesPresets.h"
#include "core/DayNumber.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "records/personal/PersonalInfo.h"

namespace qm {
namespace {

// A missing step reads as an empty string, so absent command words leave their fields empty
// instead of failing.
QString ValueOf(const TOperation* op) { return op ? op->GetValue() : QString(); }

// Looks up only enabled steps unless told otherwise.
QString First(const TScriptParser& parser, const char* word, bool enabled = true)
{
    return ValueOf(parser.GetFirstOperationByName(QLatin1String(word), enabled));
}

} // namespace

std::optional<TDestinationValues> ReadDestinationValues(TSqliteConnection& db, int id)
{
    auto st = db.Prepare(QStringLiteral("SELECT NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS "
                                        "WHERE ID = :ID"));
    st.BindInt(QStringLiteral("ID"), id);
    if (!st.Next())
        return std::nullopt;
    TDestinationValues d;
    d.Id = id;
    d.Name = st.Text(0);
    d.Comment = st.Text(1);
    TScriptParser parser;
    // Columns 2 to 4 (both script texts and the encryption flag) go to DecryptStoredScript
    // together; any failure there or in parsing leaves this function by exception.
    parser.ParseOperationsText(DecryptStoredScript(st.Text(2), st.Text(3), int(st.Int(4))));
    ReadDestinationMatch(parser, d.Match);
    // ReadDestinationMatch leaves Id and Name alone, so they are copied in here.
    d.Match.Id = id;
    d.Match.Name = d.Name;

    d.Password = First(parser, "PASSWORD");
    d.Email = First(parser, "EMAILNAME");
    d.EnabledUserName = First(parser, "USERNAME");
    // Unlike EnabledUserName, this falls back to the first disabled USERNAME, so the two fields
    // can differ.
    const TOperation* user = parser.GetFirstOperationByName(QStringLiteral("USERNAME"), true);
    if (!user)
        user = parser.GetFirstOperationByName(QStringLiteral("USERNAME"), false);
    d.UserName = ValueOf(user);
    d.Tel = First(parser, "TELPHONE");
    d.CustomText = First(parser, "SENDTEXT");
    const TOperation* address = parser.GetFirstOperationByName(QStringLiteral("WEBURL"), true);
    if (!address)
        address = parser.GetFirstOperationByName(QStringLiteral("WEBURLMOBI"), true);
    // WEBURL wins over WEBURLMOBI; the step's display name is taken, not its value.
    d.AddressName = address ? address->GetDisplayName() : QString();

    TServiceInfo* service = parser.GetServiceInfo();
    d.Faces = FacesLevel(service->GetIqueMode(), service->GetPanelCount(), service->GetIquePicsToSelect());
    return d;
}

QString DateOfBirthText(const TPersonalInfo& info)
{
    // Both an unset date and a day number that gives an invalid date come out empty.
    const QDateTime date = info.HasDob() ? FromDayNumber(info.Dob) : QDateTime();
    return date.isValid() ? date.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace qm
