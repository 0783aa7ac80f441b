#pragma once
// libcurl's own reading of an address through its URL API, as its easy
// interface takes one (a scheme guessed when none is given, any scheme, a
// user part allowed): nothing of the program's, so that the program's
// reading can be compared with it.
#include <curl/curl.h>

#include <QByteArray>
#include <string>

namespace qm::test {

struct TCurlReading {
    bool Ok = false;
    std::string Scheme, User, Password, Options, Host, Port, Zone;

    // A user, a password or login options: a part that names an account.
    bool HasUser() const { return !User.empty() || !Password.empty() || !Options.empty(); }
};

inline std::string CurlPart(CURLU* u, CURLUPart what, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(u, what, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// The host comes without the brackets of an IPv6 literal; the port is the
// scheme's own where the text names none. Ok is false where libcurl takes
// no address from the text (or has no memory for the handle).
inline TCurlReading CurlReads(const QByteArray& text)
{
    TCurlReading r;
    CURLU* u = curl_url();
    if (!u)
        return r;
    if (curl_url_set(u, CURLUPART_URL, text.constData(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        r.Ok = true;
        r.Scheme = CurlPart(u, CURLUPART_SCHEME);
        r.User = CurlPart(u, CURLUPART_USER);
        r.Password = CurlPart(u, CURLUPART_PASSWORD);
        r.Options = CurlPart(u, CURLUPART_OPTIONS);
        r.Host = CurlPart(u, CURLUPART_HOST);
        if (r.Host.size() >= 2 && r.Host.front() == '[' && r.Host.back() == ']')
            r.Host = r.Host.substr(1, r.Host.size() - 2);
        r.Port = CurlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        r.Zone = CurlPart(u, CURLUPART_ZONEID);
    }
    curl_url_cleanup(u);
    return r;
}

} // namespace qm::test
