// Which hosts count as this machine: only they may be reached over plain
// http. An address form that the resolver would read as a name to look up
// is not this machine.
#include "exchange/content/HttpClient.h"

#include <QString>
#include <gtest/gtest.h>

using namespace qm;

TEST(LoopbackUrlTest, OnlyThisMachineMayBeReachedOverHttp)
{
    const struct {
        const char* Url;
        bool Loopback;
    } cases[] = {
        {"http://localhost/", true},
        {"http://LOCALHOST:8080/a", true},
        {"http://127.0.0.1/", true},
        {"http://127.255.255.254:81/", true},
        {"http://127.1/", true},
        {"http://0x7f.0.0.1/", true},
        {"http://0177.0.0.1/", true},
        {"http://2130706433/", true},
        {"http://[::1]:8443/x", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://[::1%lo]/", true},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://[::127.0.0.1]/", false}, // IPv4-compatible, not mapped: not this machine
        {"http://[::ffff:10.0.0.1]/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://+127.0.0.1/", false},
        {"http://127.+1/", false},
        {"http://127.0.0.1 /", false},
        {"http:// 127.0.0.1/", false},
        {"http://[127.0.0.1]/", true}, // the brackets are dropped, as libcurl is given the host
        {"http://example.com/", false},
        {"127.0.0.1", false}, // no "://"
    };
    for (const auto& c : cases) {
        const QString url = QString::fromLatin1(c.Url);
        EXPECT_EQ(IsLoopbackUrl(url), c.Loopback) << c.Url;
        if (!c.Loopback && url.startsWith(QLatin1String("http://"))) {
            THttpRequest request;
            request.Url = url;
            EXPECT_TRUE(HttpPerform(request).Error.startsWith(QLatin1String("refused"))) << c.Url;
        }
    }
}
