#include "ContentServerStandIn.h"
#include "core/AppSettings.h"
#include "exchange/content/ContentSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <thread>

namespace qm::test {
namespace {

// A file's ETag is the first 16 hex digits of the SHA-1 of its bytes plus its Generation, e.g.
// "<16 hex>-0". Equal bytes keep the same ETag until RenewETag raises Generation.
struct TFile {
    QByteArray Bytes;
    QString Date;
    int Generation = 0;
    QByteArray ETag() const
    {
        return '"' + QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1).toHex().left(16) + '-' +
               QByteArray::number(Generation) + '"';
    }
};

// A self-signed certificate for localhost, 127.0.0.1 and ::1.
bool MakeCertificate(const QString& certPath, const QString& keyPath)
{
    // Makes an EC P-256 key; each later failure path still frees both key and certificate at the
    // end.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        return false;
    X509* cert = X509_new();
    // The value 2 is zero-based and marks an X.509 v3 certificate, which the extensions below
    // need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago for 30 days, so a small clock difference does not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equals subject, so the certificate is self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The names cover localhost and both loopback addresses a client may connect to. CA:TRUE lets
    // the same PEM serve as the client's CA file.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Files are written only if signing worked; ok carries any failure through both writes, and
    // each opened file is closed either way.
    bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
    if (ok) {
        FILE* f = fopen(QFile::encodeName(certPath).constData(), "wb");
        ok = f && PEM_write_X509(f, cert);
        if (f)
            fclose(f);
        FILE* k = fopen(QFile::encodeName(keyPath).constData(), "wb");
        ok = ok && k && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (k)
            fclose(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// Yields until the accept loop reports running, giving up silently after 100000 tries; a null
// server returns at once.
void WaitUntilRunning(httplib::Server* server)
{
    for (int i = 0; server && !server->is_running() && i < 100000; ++i)
        std::this_thread::yield();
}

} // namespace

// Port 0 means no working pair of servers. Everything from Lock down is shared between the test
// thread and the server threads and is read or written only under Lock.
struct TContentServerStandIn::TImpl {
    TOptions Options;
    QTemporaryDir CertDir;
    QString CertFile, KeyFile;
    int Port = 0;
    std::unique_ptr<httplib::Server> V4, V6;
    std::thread V4Thread, V6Thread;

    mutable std::mutex Lock;
    // Signals both ways: a body starting to hold, and Release or Stopping ending a hold.
    std::condition_variable HoldChanged;
    QMap<QString, TFile> Files;
    QMap<QString, QByteArray> Pages;
    QMap<QString, int> Statuses;     // path -> status
    QMap<QString, QString> StatusMethods; // path -> the one method it applies to (empty: all)
    bool IgnoreRange = false;
    // Both thresholds count bytes from the start of the body sent, not from the start of the file;
    // -1 turns them off.
    qint64 CutAfter = -1;
    qint64 HoldAfter = -1;
    bool Released = false;
    bool Holding = false;
    bool Stopping = false;
    std::vector<TLogEntry> Log;

    std::unique_ptr<httplib::Server> MakeServer()
    {
        std::unique_ptr<httplib::Server> server;
        if (Options.Https)
            server = std::make_unique<httplib::SSLServer>(QFile::encodeName(CertFile).constData(),
                                                          QFile::encodeName(KeyFile).constData());
        else
            server = std::make_unique<httplib::Server>();
        // One pattern matches every path, so Handle decides all answers.
        server->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        // Each connection serves a single request.
        server->set_keep_alive_max_count(1);
        return server;
    }

    bool StartV4()
    {
        V4 = MakeServer();
        if (!V4->bind_to_port("127.0.0.1", Port))
            return false;
        // The thread holds a raw pointer; StopV4 joins it before resetting V4, so the server
        // outlives the thread.
        V4Thread = std::thread([s = V4.get()] { s->listen_after_bind(); });
        return true;
    }
    void StopV4()
    {
        if (!V4)
            return;
        V4->stop();
        if (V4Thread.joinable())
            V4Thread.join();
        V4.reset();
    }

    // Strips every leading slash, so "//a/b" becomes "a/b", the form Files and Pages are keyed by.
    static QString Clean(const std::string& path)
    {
        QString p = QString::fromStdString(path);
        while (p.startsWith(QLatin1Char('/')))
            p.remove(0, 1);
        return p;
    }

    // Lists only the direct children of folder. Files deeper down collapse into one "sub/" row,
    // dated by the first such file in the map's sorted order: for folder "a" with "a/b/c", "a/b/d"
    // and "a/x", the rows are "b/" and "x".
    QByteArray Listing(const QString& folder) const
    {
        const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
        QByteArray html = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html><head><title>Index of /" +
                          folder.toUtf8() + "</title></head><body><h1>Index of /" + folder.toUtf8() +
                          "</h1><table><tr><th>Name</th><th>Last modified</th><th>Size</th></tr>\n"
                          "<tr><td><a href=\"../\">Parent Directory</a></td><td>&nbsp;</td><td align=\"right\">  - </td></tr>\n";
        QStringList seenFolders;
        for (auto it = Files.cbegin(); it != Files.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            const QString rest = it.key().mid(prefix.size());
            const int slash = rest.indexOf(QLatin1Char('/'));
            if (slash >= 0) {
                const QString sub = rest.left(slash + 1);
                if (seenFolders.contains(sub))
                    continue;
                seenFolders << sub;
                html += "<tr><td><a href=\"" + sub.toUtf8() + "\">" + sub.toUtf8() + "</a></td><td align=\"right\">" +
                        it->Date.toUtf8() + "  </td><td align=\"right\">  - </td></tr>\n";
                continue;
            }
            QByteArray text = rest.toUtf8();
            text.replace("&", "&amp;");
            html += "<tr><td><a href=\"" + text + "\">" + text + "</a></td><td align=\"right\">" + it->Date.toUtf8() +
                    "  </td><td align=\"right\">" + QByteArray::number(it->Bytes.size()) + "</td></tr>\n";
        }
        html += "</table></body></html>\n";
        return html;
    }

    // The root is always a folder; any other folder exists only while some file lies under it,
    // e.g. "a" for "a/b".
    bool IsFolder(const QString& folder) const
    {
        if (folder.isEmpty())
            return true;
        const QString prefix = folder + QLatin1Char('/');
        for (auto it = Files.cbegin(); it != Files.cend(); ++it)
            if (it.key().startsWith(prefix))
                return true;
        return false;
    }

    // The bytes go into a shared pointer the provider keeps, so they outlive this call. The
    // provider's offset counts from the start of the range, hence from is added when writing.
    void Body(httplib::Response& res, const QByteArray& bytes, qint64 from, qint64 length)
    {
        auto data = std::make_shared<QByteArray>(bytes);
        res.set_content_provider(
            size_t(length), "application/octet-stream",
            [this, data, from](size_t offset, size_t length, httplib::DataSink& sink) {
                std::unique_lock<std::mutex> guard(Lock);
                // Returning false ends the response, so the client sees the connection close at
                // CutAfter.
                if (CutAfter >= 0 && qint64(offset) >= CutAfter)
                    return false;
                // Marks the hold for IsHolding and waits; the wait releases Lock so Release and
                // the destructor can take it.
                if (HoldAfter >= 0 && qint64(offset) >= HoldAfter && !Released) {
                    Holding = true;
                    HoldChanged.notify_all();
                    HoldChanged.wait(guard, [this] { return Released || Stopping; });
                    if (Stopping)
                        return false;
                }
                // Chunks of at most 16 KiB, trimmed so none crosses CutAfter or HoldAfter. With
                // HoldAfter 20000 the chunks are 16384 and 3616, and the third call, at offset
                // 20000, holds.
                qint64 n = std::min<qint64>(qint64(length), 16 * 1024);
                if (CutAfter >= 0)
                    n = std::min<qint64>(n, CutAfter - qint64(offset));
                if (HoldAfter >= 0 && !Released && qint64(offset) < HoldAfter)
                    n = std::min<qint64>(n, HoldAfter - qint64(offset));
                // Lock is dropped before writing, so a slow client never blocks the setters or
                // other requests.
                guard.unlock();
                return sink.write(data->constData() + from + offset, size_t(n));
            });
    }

    void Handle(const httplib::Request& req, httplib::Response& res)
    {
        // The ranges are this server's own business: cpp-httplib would cut
        // every answer to them otherwise (the object is the server's own,
        // handed over as const).
        const_cast<httplib::Request&>(req).ranges.clear();
        const QString path = Clean(req.path);
        TLogEntry entry;
        entry.Method = QString::fromStdString(req.method);
        entry.Path = QLatin1Char('/') + path;
        entry.Range = QString::fromStdString(req.get_header_value("Range"));
        entry.IfRange = QString::fromStdString(req.get_header_value("If-Range"));
        entry.UserAgent = QString::fromStdString(req.get_header_value("User-Agent"));
        // A colon in the remote address marks an IPv6 peer.
        entry.Ipv6 = req.remote_addr.find(':') != std::string::npos;

        std::unique_lock<std::mutex> guard(Lock);
        // One trailing slash is dropped: "a/b/" becomes "a/b".
        const QString bare = path.endsWith(QLatin1Char('/')) ? path.left(path.size() - 1) : path;
        auto finish = [&](int status) {
            res.status = status;
            entry.Status = status;
            Log.push_back(entry);
        };
        // A status set for "a" or "a/" matches requests for both "/a" and "/a/".
        const QString statusKey = Statuses.contains(bare) ? bare : bare + QLatin1Char('/');
        const QString statusMethod = StatusMethods.value(statusKey);
        if (const int status = Statuses.value(statusKey, 0);
            status && (statusMethod.isEmpty() || statusMethod == entry.Method)) {
            res.set_content("<html><body><h1>Error " + std::to_string(status) + "</h1></body></html>", "text/html");
            finish(status);
            return;
        }
        // Tries the exact path, then without the slash, then with one, so a page put at either
        // form answers both.
        const QString pageKey = Pages.contains(path)   ? path
                                : Pages.contains(bare) ? bare
                                                       : bare + QLatin1Char('/');
        if (Pages.contains(pageKey)) {
            const QByteArray page = Pages.value(pageKey);
            res.set_content(page.toStdString(), "text/html; charset=utf-8");
            finish(200);
            return;
        }
        if (Files.contains(bare)) {
            const TFile file = Files.value(bare);
            const qint64 size = file.Bytes.size();
            res.set_header("ETag", file.ETag().toStdString());
            res.set_header("Accept-Ranges", "bytes");
            qint64 from = 0, to = size - 1;
            bool partial = false;
            const QByteArray range = entry.Range.toLatin1();
            // The range counts only without IgnoreRange and with If-Range absent or equal to the
            // current ETag; a stale If-Range falls through to a whole-file 200.
            if (!range.isEmpty() && !IgnoreRange && (entry.IfRange.isEmpty() || entry.IfRange.toLatin1() == file.ETag()) &&
                range.startsWith("bytes=")) {
                // Only "bytes=A-B" or "bytes=A-". The suffix form "bytes=-N" has an empty first
                // field, fails to parse and gets 416.
                const QList<QByteArray> ends = range.mid(6).split('-');
                bool okFrom = false;
                from = ends.value(0).toLongLong(&okFrom);
                if (ends.value(1).isEmpty())
                    to = size - 1;
                else
                    to = std::min(ends.value(1).toLongLong(), size - 1);
                if (!okFrom || from >= size || from > to) {
                    res.set_header("Content-Range", "bytes */" + std::to_string(size));
                    res.set_content("", "text/plain");
                    finish(416);
                    return;
                }
                partial = true;
                res.set_header("Content-Range", QStringLiteral("bytes %1-%2/%3").arg(from).arg(to).arg(size).toStdString());
            }
            if (!partial) {
                from = 0;
                to = size - 1;
            }
            // The status is logged before the body is sent, so a cut or held body still shows 206
            // or 200.
            finish(partial ? 206 : 200);
            // Unlocked before Body, whose provider takes Lock itself on every chunk.
            guard.unlock();
            // An empty file skips the content provider.
            if (size == 0)
                res.set_content("", "application/octet-stream");
            else
                Body(res, file.Bytes, from, to - from + 1);
            return;
        }
        if (IsFolder(bare)) {
            res.set_content(Listing(bare).toStdString(), "text/html;charset=UTF-8");
            finish(200);
            return;
        }
        res.set_content("<html><body><h1>Not Found</h1></body></html>", "text/html");
        finish(404);
    }
};

// If the certificate cannot be made, Port stays 0 and IsRunning is false.
TContentServerStandIn::TContentServerStandIn(TOptions options) : FImpl(std::make_unique<TImpl>())
{
    TImpl& d = *FImpl;
    d.Options = options;
    if (options.Https) {
        d.CertFile = d.CertDir.filePath(QStringLiteral("server.pem"));
        d.KeyFile = d.CertDir.filePath(QStringLiteral("server.key"));
        if (!MakeCertificate(d.CertFile, d.KeyFile))
            return;
    }
    // One port for both families: take one on ::1, then the same on 127.0.0.1.
    for (int attempt = 0; attempt < 20 && d.Port == 0; ++attempt) {
        // Unless both families bind, this ::1 server is dropped at the end of the loop pass and
        // another port is tried, up to 20 times.
        auto v6 = d.MakeServer();
        const int port = v6->bind_to_any_port("::1");
        if (port <= 0)
            continue;
        d.Port = port;
        if (!d.StartV4()) {
            d.V4.reset();
            d.Port = 0;
            continue;
        }
        d.V6 = std::move(v6);
        d.V6Thread = std::thread([s = d.V6.get()] { s->listen_after_bind(); });
    }
    // The sockets listen from the bind on; the accept loops start at once.
    WaitUntilRunning(d.V4.get());
    // Either pointer may be null after failed attempts; WaitUntilRunning then returns at once.
    WaitUntilRunning(d.V6.get());
}

// Stopping is set first and broadcast, so a body waiting in Body wakes and aborts instead of
// staying blocked while the servers stop.
TContentServerStandIn::~TContentServerStandIn()
{
    TImpl& d = *FImpl;
    {
        std::lock_guard<std::mutex> guard(d.Lock);
        d.Stopping = true;
        d.HoldChanged.notify_all();
    }
    d.StopV4();
    if (d.V6) {
        d.V6->stop();
        if (d.V6Thread.joinable())
            d.V6Thread.join();
    }
}

// Port is set only once both families bound; a failed pair resets it to 0.
bool TContentServerStandIn::IsRunning() const { return FImpl->Port != 0; }
int TContentServerStandIn::Port() const { return FImpl->Port; }
// localhost lets a client reach the server on either family.
QString TContentServerStandIn::Host() const { return QStringLiteral("localhost:%1").arg(FImpl->Port); }
QString TContentServerStandIn::Root() const
{
    return (FImpl->Options.Https ? QStringLiteral("https://") : QStringLiteral("http://")) + Host() + QLatin1Char('/');
}
QString TContentServerStandIn::CertificateFile() const { return FImpl->CertFile; }

void TContentServerStandIn::UseForContent() const
{
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), Host());
    AppSettings::SetValue(QLatin1String(ContentSettings::SchemeKey),
                          FImpl->Options.Https ? QStringLiteral("https") : QStringLiteral("http"));
    AppSettings::SetValue(QLatin1String(ContentSettings::CaFileKey), FImpl->CertFile);
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityHostKey), QStringLiteral("127.0.0.1"));
    AppSettings::SetValue(QLatin1String(ContentSettings::ConnectivityPortKey), FImpl->Port);
}

// Replacing a file keeps its Generation, so the same bytes keep the same ETag and other bytes
// change only its hash part.
void TContentServerStandIn::PutFile(const QString& path, const QByteArray& bytes, const QString& date)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    TFile& f = FImpl->Files[path];
    f.Bytes = bytes;
    f.Date = date;
}

void TContentServerStandIn::RemoveFile(const QString& path)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Files.remove(path);
}

void TContentServerStandIn::PutPage(const QString& path, const QByteArray& html)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Pages[path] = html;
}

// Status 0 removes the path from both maps, so method and status are always set or cleared
// together.
void TContentServerStandIn::SetStatusFor(const QString& path, int status, const QString& method)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    if (status) {
        FImpl->Statuses[path] = status;
        FImpl->StatusMethods[path] = method;
    } else {
        FImpl->Statuses.remove(path);
        FImpl->StatusMethods.remove(path);
    }
}

void TContentServerStandIn::SetIgnoreRange(bool ignore)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->IgnoreRange = ignore;
}

void TContentServerStandIn::SetCutAfter(qint64 bytes)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->CutAfter = bytes;
}

// Clears Released and Holding, so each new threshold needs its own Release and IsHolding reports
// only holds since this call.
void TContentServerStandIn::SetHoldAfter(qint64 bytes)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->HoldAfter = bytes;
    FImpl->Released = false;
    FImpl->Holding = false;
}

// Stays released until the next SetHoldAfter, so later bodies pass the threshold without waiting.
void TContentServerStandIn::Release()
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Released = true;
    FImpl->HoldChanged.notify_all();
}

// Remains true after Release; only SetHoldAfter clears it.
bool TContentServerStandIn::IsHolding() const
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    return FImpl->Holding;
}

// Restarting binds the same Port again and waits until it accepts; refusing joins the IPv4 thread.
void TContentServerStandIn::SetRefuseIpv4(bool refuse)
{
    if (refuse)
        FImpl->StopV4();
    else if (!FImpl->V4 && FImpl->StartV4())
        WaitUntilRunning(FImpl->V4.get());
}

// A path not in Files is ignored. The new ETag makes an If-Range carrying the old one fall back to
// a whole-file 200.
void TContentServerStandIn::RenewETag(const QString& path)
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    if (FImpl->Files.contains(path))
        ++FImpl->Files[path].Generation;
}

// Returns a copy taken under Lock, so callers can read it while requests keep coming.
std::vector<TContentServerStandIn::TLogEntry> TContentServerStandIn::Log() const
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    return FImpl->Log;
}

void TContentServerStandIn::ClearLog()
{
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    FImpl->Log.clear();
}

// Filters one snapshot; Path starts with "/", so a suffix without it still matches.
std::vector<TContentServerStandIn::TLogEntry> TContentServerStandIn::LogFor(const QString& suffix) const
{
    std::vector<TLogEntry> out;
    for (const TLogEntry& e : Log())
        if (e.Path.endsWith(suffix))
            out.push_back(e);
    return out;
}

} // namespace qm::test
