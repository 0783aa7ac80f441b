/*
 * Builds the route pages' HTML from the maps settings and the start and destination. The settings
 * readers return trimmed text. The script address gets the key and the InitMap callback. JsNumber
 * and JsStringLiteral turn the start and address into script literals, and BuildRoutePage fills
 * them into a fixed page template.
 */
#include "records/route/RoutePages.h"

#include "core/AppSettings.h"

#include <QUrlQuery>
#include <cmath>

namespace qm {

QString RouteSettings::MapsScriptUrl()
{
    // Trimmed, so an address of only spaces counts as empty and Init shows the setup message.
    return AppSettings::Value(QLatin1String(MapsScriptUrlKey)).toString().trimmed();
}

QString RouteSettings::MapsApiKey() { return AppSettings::Value(QLatin1String(MapsApiKeyKey)).toString().trimmed(); }

QString JsStringLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '<': out += QLatin1String("\\u003C"); break;
        case '>': out += QLatin1String("\\u003E"); break;
        case '&': out += QLatin1String("\\u0026"); break;
        case '\'': out += QLatin1String("\\u0027"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString JsNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // QString::number ignores the locale, so the decimal separator is "." even where the user's
    // locale uses ",".
    return QString::number(value, 'g', 17);
}

QUrl MapsScriptAddress(const QString& scriptUrl, const QString& key)
{
    // The query is built from the URL, so items already in the setting are kept and the new ones
    // appended.
    QUrl url(scriptUrl);
    QUrlQuery query(url);
    if (!key.isEmpty())
        query.addQueryItem(QStringLiteral("key"), key);
    // The loaded script calls InitMap, the page function that starts the geocode and then the
    // route request.
    query.addQueryItem(QStringLiteral("callback"), QStringLiteral("InitMap"));
    url.setQuery(query);
    return url;
}

QString BuildRoutePage(bool mapPage, double latitude, double longitude, const QString& address, const QUrl& script)
{
    // InitMap creates the renderer on the map or on the panel. It then geocodes the address, and
    // the first result becomes the route target. SetMarkerWithAlert does nothing on the directions
    // page, so each failure is reported once.
    QString page = QStringLiteral(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>html, body { height: 100%; margin: 0; padding: 0; } #map { height: 100%; width: 100%; }</style>
<script>
var map = null;
var directionsDisplay = null;
var start = null;
var address = "";
var isMapPage = %MAPPAGE%;
function InitMap() {
  start = {lat: %LAT%, lng: %LNG%};
  address = %ADDRESS%;
  directionsDisplay = new google.maps.DirectionsRenderer();
  if (isMapPage) {
    map = new google.maps.Map(document.getElementById("map"), {center: start, zoom: 7});
    directionsDisplay.setMap(map);
  } else {
    directionsDisplay.setPanel(document.getElementById("map"));
  }
  BuildRouteToAddress();
}
function BuildRouteToAddress() {
  var geocoder = new google.maps.Geocoder();
  geocoder.geocode({address: address}, function(results, status) {
    if (status === "OK" && results && results.length > 0) {
      BuildRoute(results[0].geometry.location);
    } else {
      SetMarkerWithAlert(start, "Address not found.");
    }
  });
}
function BuildRoute(target) {
  var service = new google.maps.DirectionsService();
  service.route({origin: start, destination: target, travelMode: "DRIVING"}, function(response, status) {
    if (status === "OK") {
      directionsDisplay.setDirections(response);
    } else {
      SetMarkerWithAlert(target, "Sorry, couldn't create the route.");
    }
  });
}
function SetMarkerWithAlert(location, message) {
  if (!isMapPage) return;
  map.setCenter(location);
  new google.maps.Marker({position: location, map: map});
  map.setZoom(10);
  alert(message);
}
</script>
<script async defer src=%SCRIPT%></script>
</head><body><div id="map"></div></body></html>
)");
    // the address goes in last, so nothing it holds is taken for a place holder
    const QString src = script.toString(QUrl::FullyEncoded).toHtmlEscaped();
    // The URL is HTML-escaped and quoted because it sits in an attribute, where a raw "&" between
    // query items would be read as an entity.
    page.replace(QLatin1String("%SCRIPT%"), QLatin1Char('"') + src + QLatin1Char('"'));
    page.replace(QLatin1String("%MAPPAGE%"), mapPage ? QStringLiteral("true") : QStringLiteral("false"));
    page.replace(QLatin1String("%LAT%"), JsNumber(latitude));
    page.replace(QLatin1String("%LNG%"), JsNumber(longitude));
    page.replace(QLatin1String("%ADDRESS%"), JsStringLiteral(address));
    return page;
}

} // namespace qm
