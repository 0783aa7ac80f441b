#pragma once
#include "core/script/IqueMode.h"
#include "core/services/InAppBrowserService.h"

#include <QString>

namespace qm {

class TOperation;
class TScriptParser;
class TSqliteConnection;

// A step's value; empty for no step.
QString StepValue(const TOperation* op);

// What opening a destination hands on, read from its script: the challenge
// it asks for and every value of the browser window. Each opening sets all
// values; a step the script lacks gives an empty value, never one left from
// an earlier destination.
struct TDestinationOpening {
    TIqueMode Mode = imDef;
    QString Tel;             // the service block's telephone (the number zone)
    bool HasAddress = false; // an enabled web-address step with an address
    TBrowserValues Browser;
};

// Reads the opening from a parsed script: the address of the first enabled
// WEBURL step (else WEBURLMOBI), with "http://" in front when it has no
// scheme; the second address from the next enabled WEBURL step; the first
// enabled password, e-mail, telephone and content steps; the first enabled
// user name step, else the first disabled one (IsLoginMain tells which);
// auto sign-in and login type from the service block. Throws TScriptError
// for a service block whose mode is not a number.
TDestinationOpening ReadDestinationOpening(TScriptParser& parser);

// An address as the browser gets it: without blanks at its ends and with
// "http://" in front unless it begins with "http://" or "https://" (in any
// case). An empty address stays empty.
QString AddressWithScheme(const QString& url);

// The partner code of a destination: CODE of the first PARTNERS row whose
// TXT is LIKE the name (its own % and _ match themselves; ASCII letters
// without regard to case); empty when none. Errors are logged and give the
// empty text.
QString PartnerCodeForName(TSqliteConnection& db, const QString& name);

// Stamps the opening: RECORDS.DATEOPENED of the destination := dayNumber.
// Throws TSqlError.
void StampDateOpened(TSqliteConnection& db, int id, double dayNumber);

} // namespace qm
