#include "bridge/endpoint/HttpEndpoint.h"

#include "bridge/endpoint/EndpointGate.h"
#include "bridge/endpoint/EndpointProtocol.h"
#include "bridge/match/DestinationMatches.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/launch/ChromeBrowser.h"

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

const char* const kContentType = "text/plain; charset=UTF-8";
constexpr int kHandlerBusyTimeoutMs = 30000;

// The server with a listen queue deeper than the library's five, so that a
// burst of connections waits in the kernel instead of being refused.
class TServer final : public httplib::Server {
public:
    void WidenListenQueue()
    {
        const socket_t s = svr_sock_;
        if (s != INVALID_SOCKET)
            ::listen(s, SOMAXCONN);
    }
};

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

std::optional<QString> Header(const httplib::Request& req, const char* name)
{
    if (!req.has_header(name))
        return std::nullopt;
    return QString::fromUtf8(req.get_header_value(name).c_str());
}

} // namespace

struct THttpEndpoint::TImpl {
    TImpl(TMainDM& dm, std::uint16_t port, TDestinationMatchIndex& index) : DM(dm), RequestedPort(port), Index(index)
    {
    }

    bool GateAllows(const httplib::Request& req) const
    {
        TGateRequest g;
        g.RemoteAddr = QString::fromStdString(req.remote_addr);
        g.RemotePort = std::uint16_t(req.remote_port);
        g.Host = Header(req, "Host");
        g.Origin = Header(req, "Origin");
        return Gate->Allows(g);
    }

    // Every method but POST is answered before any body is read.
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

    void Post(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
    {
        const bool allowed = GateAllows(req);
        std::string body;
        std::size_t received = 0;
        bool tooLarge = false;
        if (reader) {
            // A rejected body is read and dropped, so the reply is not cut
            // off by a reset; an accepted one is kept up to the limit.
            const bool read = (*reader)([&](const char* data, std::size_t length) {
                received += length;
                if (received > MaxBodyBytes) {
                    tooLarge = true;
                    return false;
                }
                if (allowed)
                    body.append(data, length);
                return true;
            });
            if (!read) {
                if (tooLarge || res.status == 413)
                    Reply(res, 413, QStringLiteral("Payload Too Large"));
                else
                    Reply(res, 400, QStringLiteral("Bad Request"));
                return;
            }
        }
        if (!allowed) {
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
    const std::uint16_t RequestedPort;
    TDestinationMatchIndex& Index;
    std::unique_ptr<TServer> Server;
    std::unique_ptr<TEndpointGate> Gate;
    std::thread Listener;
    std::atomic<bool> ListenerDone{false};
    std::atomic<std::uint16_t> Port{0};
};

THttpEndpoint::THttpEndpoint(TMainDM& dm, std::uint16_t port, TDestinationMatchIndex* index)
    : F(std::make_unique<TImpl>(dm, port, index ? *index : TDestinationMatchIndex::Shared()))
{
}

THttpEndpoint::~THttpEndpoint() { SetActive(false); }

bool THttpEndpoint::IsActive() const { return F->Port.load() != 0; }

std::uint16_t THttpEndpoint::Port() const { return F->Port.load(); }

void THttpEndpoint::SetActive(bool active)
{
    TImpl& f = *F;
    if (!active) {
        if (!f.Server)
            return;
        f.Server->stop();
        f.Listener.join(); // the pool finishes the requests under way first
        f.Server.reset();
        f.Gate.reset();
        f.Port = 0;
        LogFileAdd(QStringLiteral("THttpEndpoint: switched off"));
        return;
    }
    if (f.Server)
        return;

    auto server = std::make_unique<TServer>();
    TImpl* impl = &f;
    server->set_keep_alive_max_count(1);
    server->set_payload_max_length(MaxBodyBytes);
    server->set_pre_routing_handler(
        [impl](const httplib::Request& req, httplib::Response& res) { return impl->PreRouting(req, res); });
    server->Post(".*", [impl](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { impl->Post(req, res, &reader); });
    server->Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Post(req, res, nullptr); });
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

    int port = f.RequestedPort;
    bool bound = false;
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        bound = port > 0;
    } else {
        bound = server->bind_to_port("127.0.0.1", port);
    }
    if (!bound) {
        LogFileAdd(QStringLiteral("THttpEndpoint: 127.0.0.1:%1 cannot be listened on (another program may have the "
                                  "port); the browser extension cannot reach Quillmere in this run")
                       .arg(f.RequestedPort));
        return;
    }
    server->WidenListenQueue();
    f.Gate = std::make_unique<TEndpointGate>(std::uint16_t(port), ChromeExtensionIds(), std::uint32_t(::geteuid()));
    f.ListenerDone = false;
    TServer* s = server.get();
    f.Server = std::move(server);
    f.Listener = std::thread([impl, s] {
        s->listen_after_bind();
        impl->ListenerDone = true;
    });
    // Stopping works only once the server runs: wait for it to start.
    while (!f.Server->is_running() && !f.ListenerDone.load())
        std::this_thread::yield();
    f.Port = std::uint16_t(port);
    LogFileAdd(QStringLiteral("THttpEndpoint: listening on 127.0.0.1:%1").arg(port));
}

} // namespace qm
