#pragma once
#include "bridge/endpoint/EndpointProtocol.h"

#include <QString>

namespace qm {

class TScriptParser;

// The companion extension saves a new sign-in ("create-new-script") and
// withdraws one it has just saved ("cancel-script"). Both hold UILock from
// before they read the endpoint's state (TMainDM::FLastCreatedForPluginList,
// LastDuplicaterecordID) until the vault is written; the main window's list
// rebuild is then queued to the UI thread (not awaited, UILock released).
// No sync part is written for either.

// The script a capture stores: a new service block with the challenge
// preset of "faces" (FacesPresets; any other text keeps the new block's
// defaults), "UseAltIE" 0 and the browser flags of the client, then the
// steps WEBURL (the address, display name "desc"), and with
// use_email_as_login EMAILNAME, a disabled USERNAME, PASSWORD, else
// USERNAME, PASSWORD, EMAILNAME; steps without a value are left out.
void BuildCapturedScript(TScriptParser& parser, const TRequestBody& body);

// "create-new-script" (the "Url" value is an http or https address): stores
// the sign-in as a new destination, or updates the one saved earlier under
// the same "unique_id" key, or, with "is_edit", the destination whose
// RECORDS identity is the text value of "unique_id". The destination gets
// group 0, position 11 through the groups manager (the others there move
// one place on), its script encrypted in both columns, and a new UNICKID
// (an update keeps the row's own); the row, its stamp and its place are
// written in one transaction, so a sync part has the row at its place or
// not at all. "done" on success; a failed insert or placing, an update of
// a row that does not exist, or an "is_edit" identity that is not a whole
// number ends in 500 and stores nothing.
TEndpointReply CreateScript(const TRequestContext& context);

// "cancel-script": deletes the destination saved under the "unique_id" key
// in this run and forgets the key. "done"; an empty text when the key is
// missing or not known.
TEndpointReply CancelScript(const TRequestContext& context);

} // namespace qm
