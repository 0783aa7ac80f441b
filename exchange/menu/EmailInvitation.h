#pragma once
#include "exchange/menu/SendEmailThread.h"

#include <QString>

namespace qm {

class TSqliteConnection;

// The user's own name for the invitation: FIRSTNAME, MINAME and LASTNAME of
// OPTIONS joined by single spaces, empty ones skipped.
QString JoinSenderName(const QString& first, const QString& middle, const QString& last);
QString ReadSenderName(TSqliteConnection& db);
// The partner code the user entered (PARTNERS, KIND = 0), else
// OPTIONS.PARTNER_CODE.
QString ReadSenderPartner();

// The invitation from the sender's name to the receiver: subject, plain
// text and HTML of the maker's invitation, the maker's mailbox and server
// from the settings, From name "contact". The name is cleaned of control
// characters and HTML-escaped in the HTML part.
TEmailMessage BuildShareMessage(const QString& recipient, const QString& name);

// Sends the invitation on its own thread and returns at once; false (and
// nothing started) when the receiver address is not valid. The partner code
// goes into no part of the message.
bool SendEmailShareKey(const QString& recipient, const QString& name, const QString& partner,
                       TSendEmailOnStatusProc onStatus = {});

} // namespace qm
