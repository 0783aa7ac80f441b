#pragma once
#include <QString>

namespace qm {

// The address as handed to a browser: without blanks at its ends, and only
// when it is an http or https address (scheme in any case) with something
// after the scheme and no control character. Any other text gives the empty
// text. Such an address can never be read as an option of the browser.
QString BrowserAddress(const QString& url);

} // namespace qm
