#pragma once
// The endpoint running on a free port of 127.0.0.1 over a fresh vault, with
// the real main window (created, not shown) and an unlocked program; a real
// HTTP client talks to it.
#include "tests/records/main/RecordsFixture.h"

#include "bridge/endpoint/HttpEndpoint.h"
#include "bridge/match/DestinationMatches.h"
#include "bridge/text/JsonText.h"
#include "challenge/lock/LockState.h"
#include "records/main/RecordsForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// One step of a script made for a test.
struct TStep {
    TStep(const QString& word, const QString& value, bool enabled = true, const QString& displayName = {})
        : Word(word), Value(value), Enabled(enabled), DisplayName(displayName)
    {
    }
    QString Word;
    QString Value;
    bool Enabled = true;
    QString DisplayName;
};

// The service block of a script made for a test.
struct TService {
    TService(int mode = im33New, int panels = 3, int pics = 1, const QString& loginType = {}, bool autoLogin = false)
        : Mode(mode), Panels(panels), Pics(pics), LoginType(loginType), AutoLogin(autoLogin)
    {
    }
    int Mode;
    int Panels;
    int Pics;
    QString LoginType;
    bool AutoLogin;
};

inline QString ScriptOfSteps(const std::vector<TStep>& steps, const TService& service = {})
{
    TScriptParser parser;
    TServiceInfo* s = parser.ServiceInfo();
    s->SetParamValue(ServiceKeys::IqueMode, QString::number(service.Mode));
    s->SetPanelCount(service.Panels);
    s->SetIquePicsToSelect(service.Pics);
    if (!service.LoginType.isEmpty())
        s->SetLoginType(service.LoginType);
    s->SetAutoLogin(service.AutoLogin);
    for (const TStep& step : steps) {
        auto op = parser.GetOperationTemplateByName(step.Word);
        EXPECT_NE(op, nullptr) << step.Word.toStdString();
        if (!op)
            continue;
        op->SetValue(step.Value);
        op->SetEnabled(step.Enabled);
        if (!step.DisplayName.isEmpty())
            op->SetDisplayName(step.DisplayName);
        parser.OperationList().push_back(std::move(op));
    }
    return parser.GetOperationsText();
}

// A reply as the client received it.
struct THttpReply {
    bool Answered = false; // false: no HTTP reply (connection refused or reset)
    int Status = 0;
    QString Text;
    std::string ContentType;
    httplib::Headers Headers;
};

// The names of the members of the first object of a JSON array, in the
// order they stand in the text (QJsonObject sorts them).
inline QStringList MemberNames(const QString& json)
{
    QStringList names;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json.at(i);
        if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            QString text;
            while (j < json.size() && json.at(j) != QLatin1Char('"')) {
                if (json.at(j) == QLatin1Char('\\'))
                    ++j;
                text += json.at(j);
                ++j;
            }
            if (depth == 2 && expectKey)
                names << text;
            expectKey = false;
            i = j;
            continue;
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
            expectKey = c == QLatin1Char('{');
        } else if (c == QLatin1Char(']') || c == QLatin1Char('}')) {
            --depth;
            if (depth < 2 && !names.isEmpty())
                return names;
        } else if (c == QLatin1Char(',')) {
            expectKey = depth == 2;
        }
    }
    return names;
}

// The first object of a JSON array reply; empty when the text is not one.
inline QJsonObject FirstObject(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    return doc.isArray() && doc.array().size() > 0 ? doc.array().at(0).toObject() : QJsonObject();
}

// A raw connection to the endpoint that stays open for writing.
class TRawClient {
public:
    explicit TRawClient(std::uint16_t port)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~TRawClient() { ::close(FFd); }
    bool Send(const QByteArray& bytes)
    {
        return ::send(FFd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Everything the endpoint sends until it closes; waits at most limitMs
    // for each piece.
    QByteArray ReadUntilClosed(int limitMs = 20000)
    {
        QByteArray answer;
        for (;;) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0)
                return answer + "<no end>";
            char buffer[4096];
            const ssize_t n = ::recv(FFd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return answer;
            answer.append(buffer, n);
        }
    }
    // The next piece the endpoint sends.
    QByteArray ReadSome(int limitMs = 20000)
    {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = ::recv(FFd, buffer, sizeof(buffer), 0);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }
    bool Connected = false;

private:
    int FFd = -1;
};

class TEndpointTest : public TRecordsTest {
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        SetLocked(false);
        Endpoint = std::make_unique<THttpEndpoint>(DM, 0, &Index);
        Endpoint->SetActive(true);
        ASSERT_TRUE(Endpoint->IsActive());
        Port = Endpoint->Port();
    }
    void TearDown() override
    {
        if (Endpoint)
            Endpoint->SetActive(false);
        Endpoint.reset();
        // The main window goes before the other top-level widgets: its page
        // is one of them, and the window watches the page's events.
        delete RecordsForm;
        TRecordsTest::TearDown();
    }

    // The main window exists from here on (it is made, not shown).
    void MakeMainWindow()
    {
        if (!RecordsForm)
            new TRecordsForm;
        ASSERT_TRUE(RecordsFormExists());
    }

    int AddDestination(const QString& name, int pos, const std::vector<TStep>& steps, const TService& service = {},
                       int group = 0, const QString& comment = {})
    {
        const TStoredScript stored = EncryptStoredScript(ScriptOfSteps(steps, service));
        Db().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT, GROUPID, POS, ISDEFAULT, ISMANUAL, COMMANDTEXT, "
                                 "COMMANDTEXT2, CT2ENCRYPTED, UNICKID, LASTUPDATED) VALUES (:NAME, :COMMENT, :GROUPID, "
                                 ":POS, 0, 1, :CT, :CT2, 1, :U, 45000)"),
                  {{QStringLiteral("NAME"), name},
                   {QStringLiteral("COMMENT"), comment},
                   {QStringLiteral("GROUPID"), group},
                   {QStringLiteral("POS"), pos},
                   {QStringLiteral("CT"), stored.CommandText},
                   {QStringLiteral("CT2"), stored.CommandText2},
                   {QStringLiteral("U"), QStringLiteral("ID-") + name}});
        return int(Db().LastInsertRowId());
    }

    THttpReply Send(const std::string& method, const QString& body, const httplib::Headers& headers = {}) const
    {
        httplib::Client client("127.0.0.1", Port);
        client.set_keep_alive(false);
        // A loaded machine may keep a request waiting; only no answer at all is a failure.
        client.set_connection_timeout(120);
        client.set_read_timeout(120);
        client.set_write_timeout(120);
        const std::string bytes = body.toUtf8().toStdString();
        httplib::Result res = method == "POST" ? client.Post("/", headers, bytes, "application/json")
                              : method == "GET" ? client.Get("/", headers)
                              : method == "HEAD" ? client.Head("/", headers)
                              : method == "OPTIONS" ? client.Options("/", headers)
                              : method == "PUT" ? client.Put("/", headers, bytes, "application/json")
                                                : client.Delete("/", headers, bytes, "application/json");
        THttpReply reply;
        if (!res)
            return reply;
        reply.Answered = true;
        reply.Status = res->status;
        reply.Text = QString::fromUtf8(res->body.c_str(), qsizetype(res->body.size()));
        reply.ContentType = res->get_header_value("Content-Type");
        reply.Headers = res->headers;
        return reply;
    }
    THttpReply Post(const QString& body, const httplib::Headers& headers = {}) const
    {
        return Send("POST", body, headers);
    }
    // A body of the given members, each a JSON string unless it is raw.
    static QString Body(const std::vector<std::pair<QString, QString>>& textMembers)
    {
        QStringList parts;
        for (const auto& [name, value] : textMembers)
            parts << QStringLiteral("\"%1\":\"%2\"").arg(name, value);
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }

    TDestinationMatchIndex Index;
    std::unique_ptr<THttpEndpoint> Endpoint;
    std::uint16_t Port = 0;
};

} // namespace qm::test
