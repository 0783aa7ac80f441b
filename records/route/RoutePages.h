#pragma once
#include <QString>
#include <QUrl>

namespace qm {

// The route window's map service, from the settings file: the address of
// the maps script (a maps API in the form of the Google Maps JavaScript API,
// version 3: geocoder, directions service and renderer, map, marker) and the
// access key it wants. Nothing is built in; without an address the window
// says so instead of loading pages.
namespace RouteSettings {
inline constexpr const char* MapsScriptUrlKey = "Maps/ScriptUrl";
inline constexpr const char* MapsApiKeyKey = "Maps/ApiKey";
QString MapsScriptUrl();
QString MapsApiKey();
} // namespace RouteSettings

// A text as a JavaScript string literal in double quotes: quotes,
// backslashes, line breaks, "<" (so no "</script>" ends the block), and the
// line and paragraph separators escaped. The result is safe both in script
// code and inside an HTML <script> element.
QString JsStringLiteral(const QString& text);

// A coordinate as a script number ("." as decimal separator, round-trip
// precision); NaN and infinities become 0.
QString JsNumber(double value);

// The address the page loads the maps script from: scriptUrl with key (when
// given) and callback=InitMap added to its query.
QUrl MapsScriptAddress(const QString& scriptUrl, const QString& key);

// One of the two route pages: the map with the route drawn (mapPage) or the
// turn-by-turn directions. Both geocode the address, ask for a driving route
// from the start point to it and show it; a failure is reported by the map
// page in an alert ("Address not found.", "Sorry, couldn't create the
// route.") with a pin at the place. Address and start go in as literals.
QString BuildRoutePage(bool mapPage, double latitude, double longitude, const QString& address, const QUrl& script);

} // namespace qm
