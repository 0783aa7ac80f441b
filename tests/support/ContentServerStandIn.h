#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace qm::test {

// A content server for tests: cpp-httplib on 127.0.0.1 and ::1 (one port for
// both, chosen by the system), serving files put into it and HTML folder
// listings of them in the form the program parses:
//   <a href="NAME">NAME</a></td><td align="right">12-Jan-2020 10:23  </td>
// It answers HEAD and ranged GET (206 with Content-Range, If-Range against
// the file's ETag) and has switches for the failures a download meets.
// The HTTPS variant uses a certificate made at start (CertificateFile()).
class TContentServerStandIn {
public:
    struct TOptions {
        bool Https = false;
    };
    struct TLogEntry {
        QString Method;
        QString Path;       // as requested, decoded
        QString Range;      // the Range header, empty when none
        QString IfRange;
        QString UserAgent;
        bool Ipv6 = false;  // the request came over ::1
        int Status = 0;
    };

    TContentServerStandIn() : TContentServerStandIn(TOptions{}) {}
    explicit TContentServerStandIn(TOptions options);
    ~TContentServerStandIn();
    TContentServerStandIn(const TContentServerStandIn&) = delete;
    TContentServerStandIn& operator=(const TContentServerStandIn&) = delete;

    bool IsRunning() const;
    int Port() const;
    // "localhost:PORT": the plain form reaches 127.0.0.1, the bracketed ::1.
    QString Host() const;
    // scheme + "://" + Host() + "/".
    QString Root() const;
    // The PEM of the HTTPS variant's certificate (empty for plain http).
    QString CertificateFile() const;
    // Points the program's content settings at this server (host, scheme,
    // CA file, connectivity check).
    void UseForContent() const;

    // A file at path (relative to the root, "QMPartners/abc/123/x.png");
    // date is its listing time.
    void PutFile(const QString& path, const QByteArray& bytes, const QString& date = QStringLiteral("12-Jan-2020 10:23"));
    void RemoveFile(const QString& path);
    // A page served as it stands at path (overrides a listing).
    void PutPage(const QString& path, const QByteArray& html);
    // Answers every request for path (file or folder, without or with the
    // closing "/") with this status and a short error page; 0 clears it.
    // With a method ("GET", "HEAD") only requests of that method.
    void SetStatusFor(const QString& path, int status, const QString& method = QString());
    // Answers a ranged GET with the whole file (200).
    void SetIgnoreRange(bool ignore);
    // Closes the connection after this many bytes of each body (-1: never).
    void SetCutAfter(qint64 bytes);
    // Holds each body after this many bytes until Release() (-1: never).
    void SetHoldAfter(qint64 bytes);
    void Release();
    // Whether the server has held a body (so a client is waiting).
    bool IsHolding() const;
    // Stops (or restarts) answering on 127.0.0.1.
    void SetRefuseIpv4(bool refuse);
    // Gives the file a new ETag (as if it were replaced by the same bytes).
    void RenewETag(const QString& path);

    std::vector<TLogEntry> Log() const;
    void ClearLog();
    // The log entries whose path ends with suffix.
    std::vector<TLogEntry> LogFor(const QString& suffix) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qm::test
