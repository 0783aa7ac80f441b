#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

// Reading the content server: pages and the server's ordinary HTML folder
// listings, availability checks, the connectivity check. None of these
// raises or shows anything; they keep no state between calls.
//
// Every request is bounded by the network limits of the settings
// (NetLimits.h), so each routine returns within them; they block their
// caller meanwhile and are meant for worker threads. cancel, where taken, is
// asked now and then and ends the requests early (they then fail).
//
// A listing holds each entry as a link whose target and text are the name
// (<a href="NAME">NAME</a>) and, later in its row, a right-aligned cell with
// the modification time as dd-Mon-yyyy hh:nn. Searches ignore letter case.

// The page at url as text. A bracketed address is fetched once with the
// fallback client; any other first with the page client and, when that
// fails, once more in its bracketed form with the fallback client. Only a
// 2xx answer is a page: on failure content is empty and the result false,
// and fault, when given, says why (each request's failure; IsRefusal tells
// an address refused before it was asked).
bool getURLContent(const QString& url, QString& content, const std::function<bool()>& cancel = {},
                   QString* fault = nullptr);

// Whether a GET of url completes. A bracketed address: the fallback client
// with a 1000 ms connect time-out (an error status fails); any other: the
// page client, for which any answer (a 404 too) counts. When it does not,
// fault, when given, says why.
bool IsURLAvailable(const QString& url, const std::function<bool()>& cancel = {}, QString* fault = nullptr);

// The names of the listing's entries whose extension is one of extensions
// (given without the point), in page order; blanks removed, "&amp;" read as
// "&". Names that could leave a folder or hide in it (a separator, "..", a
// leading point, a control character) are left out. Empty when extensions
// is empty or the page cannot be fetched.
QStringList getListOfFilesFromURL(const QString& url, const QStringList& extensions,
                                  const std::function<bool()>& cancel = {});
// The same search on a page already fetched.
QStringList ListOfFilesFromPage(const QString& page, const QStringList& extensions);

// The time text of the entry fileName in the listing, lower-cased and
// trimmed; empty when the entry or its time cell is not there.
QString GetDateTime(const QString& html, const QString& fileName);

// A listing time text ("12-jan-2020 10:23") as a local date-time; an
// invalid QDateTime for an empty or unreadable text.
QDateTime StringToDateTime(const QString& date);

// Whether the listing's entry is newer than the time text oldDate kept from
// an earlier download; also true when both are unknown.
bool IsFileNewer(const QString& html, const QString& fileName, const QString& oldDate);

// fileName in the listing's own letter case; empty when the listing lacks it.
QString GetFileName(const QString& html, const QString& fileName);

// Whether the host part of url stands in brackets ("https://[::1]/x",
// "http://[localhost]:8080/x").
bool IsHostBelongToIPv6(const QString& url);
// url with its host put in brackets (a port stays outside them); unchanged
// when already bracketed or without "://".
QString ConvertHostFromIPv4ToIpv6(const QString& url);

// Whether a TCP connection to the connectivity host and port of the
// settings opens within 1000 ms, its name lookup included; false when no
// host is set.
bool CheckInternetConnection(const std::function<bool()>& cancel = {});

// Whether a file name taken from the server may become a local file name.
bool IsSafeContentName(const QString& name);

} // namespace qm
