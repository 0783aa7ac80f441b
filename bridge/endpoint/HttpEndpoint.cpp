#include "bridge/endpoint/HttpEndpoint.h"

#include "bridge/endpoint/EndpointGate.h"
#include "bridge/endpoint/EndpointListener.h"
#include "bridge/endpoint/EndpointProtocol.h"
#include "bridge/endpoint/FirefoxApproval.h"
#include "bridge/endpoint/FirefoxQuestion.h"
#include "bridge/endpoint/PortNotice.h"
#include "bridge/match/DestinationMatches.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/launch/ChromeBrowser.h"
#include "core/ui/UiClock.h"
#include "platform/net/PortHolders.h"

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

namespace qm {
namespace {

const char* const kContentType = "text/plain; charset=UTF-8";
constexpr int kHandlerBusyTimeoutMs = 30000;

// cpp-httplib's request handling (request line and headers, routing, the
// reply), run on a request that the listener has read whole.
class TServer final : public httplib::Server {
public:
    bool Process(httplib::Stream& stream)
    {
        bool closed = false;
        return process_request(stream, true, closed, nullptr);
    }
};

// A request read whole, as the server reads it; what the server writes
// goes to the connection's reply.
class TRequestStream final : public httplib::Stream {
public:
    explicit TRequestStream(TEndpointConnection& connection) : F(connection) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const std::string& request = F.Request();
        const std::size_t n = std::min(size, request.size() - FRead);
        std::memcpy(ptr, request.data() + FRead, n);
        FRead += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        F.Write(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = F.Peer().Address;
        port = F.Peer().Port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = F.Local().Address;
        port = F.Local().Port;
    }
    // Not a socket: the listener owns the connection.
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    TEndpointConnection& F;
    std::size_t FRead = 0;
};

int LimitSetting(const char* key, int fallback)
{
    bool ok = false;
    const int value = AppSettings::Value(QLatin1String(key), fallback).toInt(&ok);
    return ok && value >= 100 && value <= 60000 ? value : fallback;
}

// The vault connection of the thread a request runs on, opened on its
// first request and closed when the thread ends (the server's threads end
// when it is switched off).
thread_local std::unique_ptr<TSqliteConnection> tHandlerConnection;

TSqliteConnection& HandlerConnection(TMainDM& dm)
{
    if (!tHandlerConnection) {
        tHandlerConnection = dm.OpenUserConnection();
        // A request waits for the UI thread's writes rather than fail: it
        // blocks only its own thread.
        sqlite3_busy_timeout(tHandlerConnection->Handle(), kHandlerBusyTimeoutMs);
    }
    return *tHandlerConnection;
}

void Reply(httplib::Response& res, int status, const QString& text)
{
    res.status = status;
    const QByteArray bytes = text.toUtf8();
    res.set_content(bytes.constData(), std::size_t(bytes.size()), kContentType);
}

// The connection whose request the server is handling on this thread: the
// gate reads its Host and Origin as the client sent them, not as the
// server's parser decoded them.
thread_local const TEndpointConnection* tServing = nullptr;

// What answers a request: the gate and the protocol. Shared by the server's
// routes and kept alive by them.
struct TRequestHandlers {
    TRequestHandlers(TMainDM& dm, TDestinationMatchIndex& index, TEndpointGate gate)
        : DM(dm), Index(index), Gate(std::move(gate))
    {
    }

    bool GateAllows(const httplib::Request&) const
    {
        return tServing && Gate.Allows(TGateRequest::FromRaw(tServing->Hosts(), tServing->Origins()));
    }

    // Every method but POST is answered here.
    httplib::Server::HandlerResponse PreRouting(const httplib::Request& req, httplib::Response& res) const
    {
        if (req.method == "POST")
            return httplib::Server::HandlerResponse::Unhandled;
        if (!GateAllows(req) || req.method == "GET" || req.method == "HEAD")
            Reply(res, 302, EndpointTexts::RejectRequest);
        else
            Reply(res, 200, QString());
        return httplib::Server::HandlerResponse::Handled;
    }

    void Post(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) const
    {
        // The body is at hand already, read whole by the listener within the limit.
        std::string body;
        if (!reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return body.size() <= THttpEndpoint::MaxBodyBytes;
            })) {
            Reply(res, body.size() > THttpEndpoint::MaxBodyBytes ? 413 : 400,
                  body.size() > THttpEndpoint::MaxBodyBytes ? QStringLiteral("Payload Too Large")
                                                            : QStringLiteral("Bad Request"));
            return;
        }
        if (!GateAllows(req)) {
            Reply(res, 302, EndpointTexts::RejectRequest);
            return;
        }
        TEndpointReply reply;
        try {
            TSqliteConnection& db = HandlerConnection(DM);
            reply = HandleEndpointRequest(TRequestBody::FromUtf8(body.data(), qsizetype(body.size())), db, DM, Index);
        } catch (const std::exception& e) {
            reply = {500, QString::fromUtf8(e.what())};
        }
        if (reply.Status == 500)
            LogFileAdd(QStringLiteral("TMainDM.HTTPServerCommandGet error: ") + reply.Text);
        Reply(res, reply.Status, reply.Text);
    }

    TMainDM& DM;
    TDestinationMatchIndex& Index;
    const TEndpointGate Gate;
};

} // namespace

struct THttpEndpoint::TImpl {
    TImpl(TMainDM& dm, std::uint16_t port, TDestinationMatchIndex& index)
        : DM(dm), RequestedPort(port), Index(index),
          Firefox(std::make_shared<TFirefoxApproval>(&FirefoxQuestion::Post))
    {
    }

    // Listens when it can; else tells the user why and tries again later.
    void Listen();
    std::unique_ptr<TEndpointListener> MakeListener(QString& error) const;
    void Run(std::unique_ptr<TEndpointListener> listener);
    void PortTaken(const QString& error);
    void SetNotice(const QString& text);

    TMainDM& DM;
    const std::uint16_t RequestedPort;
    TDestinationMatchIndex& Index;
    // The Firefox extensions the user allowed or refused, for the whole run.
    const std::shared_ptr<TFirefoxApproval> Firefox;
    std::unique_ptr<TEndpointListener> Listener;
    std::atomic<std::uint16_t> Port{0};

    bool Wanted = false; // switched on, listening or not
    std::unique_ptr<IUiTimer> RetryTimer;
    QList<quint64> HolderSockets; // those the notice names
    QString Notice;
    std::function<void()> NoticeHandler;
};

THttpEndpoint::THttpEndpoint(TMainDM& dm, std::uint16_t port, TDestinationMatchIndex* index)
    : F(std::make_unique<TImpl>(dm, port, index ? *index : TDestinationMatchIndex::Shared()))
{
}

THttpEndpoint::~THttpEndpoint()
{
    F->NoticeHandler = nullptr;
    SetActive(false);
}

bool THttpEndpoint::IsActive() const { return F->Port.load() != 0; }

std::uint16_t THttpEndpoint::Port() const { return F->Port.load(); }

bool THttpEndpoint::ListensOnIPv6() const { return F->Listener && F->Listener->ListensOnIPv6(); }

QString THttpEndpoint::Notice() const { return F->Notice; }

void THttpEndpoint::SetNoticeHandler(std::function<void()> handler) { F->NoticeHandler = std::move(handler); }

void THttpEndpoint::SetActive(bool active)
{
    TImpl& f = *F;
    if (active) {
        f.Wanted = true;
        f.Listen();
        return;
    }
    f.Wanted = false;
    if (f.RetryTimer)
        f.RetryTimer->Stop();
    f.HolderSockets.clear();
    f.SetNotice(QString());
    if (!f.Listener)
        return;
    f.Port = 0;
    f.Listener->Stop(); // slow clients are closed; requests being served get StopWaitMs
    f.Listener.reset();
    LogFileAdd(QStringLiteral("THttpEndpoint: switched off"));
}

void THttpEndpoint::TImpl::SetNotice(const QString& text)
{
    if (Notice == text)
        return;
    Notice = text;
    if (NoticeHandler)
        NoticeHandler();
}

void THttpEndpoint::TImpl::Listen()
{
    if (Listener || !Wanted)
        return;
    QString error;
    std::unique_ptr<TEndpointListener> listener = MakeListener(error);
    if (!listener) {
        PortTaken(error);
        return;
    }
    if (RetryTimer)
        RetryTimer->Stop();
    const bool wasTaken = !Notice.isEmpty();
    HolderSockets.clear();
    Run(std::move(listener));
    LogFileAdd(QStringLiteral("THttpEndpoint: listening on 127.0.0.1:%1%2%3")
                   .arg(Port.load())
                   .arg(Listener->ListensOnIPv6() ? QStringLiteral(" and [::1]:%1").arg(Port.load()) : QString())
                   .arg(wasTaken ? QStringLiteral(" (the port is free again)") : QString()));
    SetNotice(QString());
}

std::unique_ptr<TEndpointListener> THttpEndpoint::TImpl::MakeListener(QString& error) const
{
    TListenerLimits limits;
    limits.HeadMs = LimitSetting(HeadTimeoutMsKey, DefaultHeadTimeoutMs);
    limits.BodyMs = LimitSetting(BodyTimeoutMsKey, DefaultBodyTimeoutMs);
    limits.StopWaitMs = StopWaitMs;
    limits.MaxBodyBytes = MaxBodyBytes;
    // A line the server's parser would refuse is answered before it.
    limits.MaxHeadLineBytes = std::min<std::size_t>(CPPHTTPLIB_HEADER_MAX_LENGTH, CPPHTTPLIB_REQUEST_URI_MAX_LENGTH);
    auto listener = std::make_unique<TEndpointListener>(limits);
    if (!listener->Bind(RequestedPort, error))
        return nullptr;
    return listener;
}

// The port is taken (or cannot be bound): the notice names who holds it,
// looked up again only when the sockets holding it change, and the timer
// tries again.
void THttpEndpoint::TImpl::PortTaken(const QString& error)
{
    QList<quint64> sockets;
    for (const TPortHolder& holder : PortHolderSockets(RequestedPort))
        sockets << holder.Inode;
    if (Notice.isEmpty() || sockets != HolderSockets) {
        HolderSockets = sockets;
        const QString notice =
            PortTakenNotice(RequestedPort, PortHolders(RequestedPort), std::uint32_t(::geteuid()), error);
        LogFileAdd(QStringLiteral("THttpEndpoint: 127.0.0.1:%1 cannot be listened on (%2); tried again every %3 s: %4")
                       .arg(RequestedPort)
                       .arg(error)
                       .arg(RetryMs / 1000)
                       .arg(notice));
        SetNotice(notice);
    }
    if (!RetryTimer) {
        RetryTimer = UiClock().CreateTimer();
        RetryTimer->SetHandler([this] { Listen(); });
    }
    if (!RetryTimer->IsActive())
        RetryTimer->Start(RetryMs);
}

void THttpEndpoint::TImpl::Run(std::unique_ptr<TEndpointListener> listener)
{
    const std::uint16_t port = listener->Port();
    auto handlers = std::make_shared<const TRequestHandlers>(
        DM, Index, TEndpointGate(port, ChromeExtensionIds(), Firefox, std::uint32_t(::geteuid())));
    auto server = std::make_shared<TServer>();
    server->set_keep_alive_max_count(1);
    server->set_payload_max_length(MaxBodyBytes);
    server->set_pre_routing_handler([handlers](const httplib::Request& req, httplib::Response& res) {
        return handlers->PreRouting(req, res);
    });
    server->Post(".*", [handlers](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) { handlers->Post(req, res, reader); });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        QString message = QStringLiteral("Internal error");
        try {
            if (ep)
                std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        LogFileAdd(QStringLiteral("TMainDM.HTTPServerCommandGet error: ") + message);
        Reply(res, 500, message);
    });

    // The workers hold the server and its handlers for as long as they
    // run, even past a switch-off that did not wait for them.
    listener->Run(
        [handlers](const TPeer& peer) {
            return handlers->Gate.PeerAllowed(QString::fromStdString(peer.Address), peer.Port);
        },
        [server](TEndpointConnection& connection) {
            TRequestStream stream(connection);
            struct TServing {
                explicit TServing(const TEndpointConnection& c) { tServing = &c; }
                ~TServing() { tServing = nullptr; }
            } serving(connection);
            server->Process(stream);
        });
    Listener = std::move(listener);
    Port = port;
}

} // namespace qm
