/*
 * Builds an e-mail as CR LF MIME text and sends it over SMTP with libcurl on a worker thread.
 * SendEmailOnThread starts a TSendEmailThread. Its run() claims a process-wide flag so only one
 * send runs at a time, then ShareEmail checks the recipient, builds the whole message, checks the
 * server address, configures the easy handle and performs one dialogue. A debug callback watches
 * commands and replies to tell a refused recipient apart from other failures. Each outcome reaches
 * the caller through Report, which runs the status callback on the application's thread while the
 * worker blocks.
 */
#include "exchange/menu/SendEmailThread.h"
#include "exchange/content/NetLimits.h"
#include "core/LogFile.h"
#include "exchange/menu/EmailAddress.h"
#include "platform/net/NetAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>

namespace qm {
namespace {

// Shared by every TSendEmailThread: set only by run's compare-exchange and cleared when that run's
// ShareEmail returns.
std::atomic<bool> gSendEmailThreadWorking{false};

constexpr int kLineChars = 76;

// For example, 100 bytes give 136 Base64 characters, written as lines of 76 and 60, each ending in
// CR LF. The reserve of 136 + 2 + 2 matches the 140 bytes exactly.
QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / kLineChars * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += kLineChars)
        out += b64.mid(i, kLineChars) + "\r\n";
    return out;
}

// Only code points up to 0x7E count as ASCII. Control characters below that pass, so callers strip
// them first.
bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7E)
            return false;
    return true;
}

// An address fit for a header or the envelope: one of the checked form.
QByteArray AddressBytes(const QString& address) { return StripControlChars(address).toLatin1(); }

// '=' appears in Base64 output only as trailing padding, and '_' is not in its alphabet, so no
// encoded line can equal the boundary. The UUID keeps the two boundaries of one message apart.
QByteArray Boundary()
{
    return "=_qm_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
}

QByteArray TextPart(const QByteArray& contentType, const QString& text)
{
    return "Content-Type: " + contentType + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(text.toUtf8());
}

// The whole message and how far libcurl has read it, passed to ReadMessage as its user pointer.
struct TUploadState {
    QByteArray Data;
    qsizetype Pos = 0;
};

// libcurl's read callback copies up to size * count bytes from Pos. Returning 0 once Pos reaches
// the end tells libcurl the upload is complete.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TUploadState*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = std::min(room, state->Data.size() - state->Pos);
    if (n > 0) {
        memcpy(buffer, state->Data.constData() + state->Pos, size_t(n));
        state->Pos += n;
    }
    return size_t(n);
}

// What the SMTP dialogue showed: whether the server answered at all and
// whether it refused a recipient. Only command names and reply codes are
// looked at; the AUTH line (which carries the password) is never kept.
struct TDialogue {
    bool Connected = false;
    bool InRcpt = false;
    bool RecipientRefused = false;
};

// Each outgoing command line resets InRcpt, so only a reply to RCPT can set RecipientRefused. A
// reply starting with '4' or '5' is a refusal. The callback returns 0, as libcurl requires of it.
int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* d = static_cast<TDialogue*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        // fromRawData looks at the first four bytes without copying, so nothing else of the line,
        // such as AUTH's argument, is kept.
        d->InRcpt = size >= 4 && QByteArray::fromRawData(data, 4).toUpper() == "RCPT";
    } else if (type == CURLINFO_HEADER_IN && size >= 3) {
        // Any reply of at least three bytes marks the server as having answered.
        d->Connected = true;
        if (d->InRcpt && (data[0] == '4' || data[0] == '5'))
            d->RecipientRefused = true;
    }
    return 0;
}

} // namespace

// For example, "a\r\nb" becomes "ab". Characters from U+00A0 up are kept except U+2028 and U+2029.
QString StripControlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029 || u == 0x85)
            continue;
        out += c;
    }
    return out;
}

QByteArray EncodeHeaderText(const QString& text)
{
    // Plain ASCII text goes out unencoded.
    if (IsAscii(text))
        return text.toLatin1();
    // Each word holds at most 45 bytes of UTF-8 (60 in Base64), never a
    // character split across two words.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate takes the next unit with it, so a surrogate pair is never split between
        // two words.
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        // For example, 30 "é" of 2 bytes each: 22 of them fill 44 bytes, the 23rd would make 46,
        // so it starts a second word that takes the remaining 8.
        if (chunk.size() + bytes.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
        i += len;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        // 45 bytes become 60 Base64 characters, 72 with the wrapper. Words after the first go on
        // continuation lines.
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray BuildMimeMessage(const TEmailMessage& m)
{
    const QByteArray mailbox = AddressBytes(m.Username);
    QByteArray head;
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() +
            "\r\n";
    // The display name always goes as an encoded word or a quoted string.
    const QString name = StripControlChars(m.Name);
    // ASCII names are quoted with backslashes and quotes escaped, so Ann "A" becomes "Ann \"A\"".
    // Non-ASCII names stay bare encoded words, which must not be quoted.
    QByteArray display = EncodeHeaderText(name);
    if (IsAscii(name)) {
        display.replace("\\", "\\\\").replace("\"", "\\\"");
        display = "\"" + display + "\"";
    }
    // An empty name gives just "From: <mailbox>".
    head += "From: " + (name.isEmpty() ? QByteArray() : display + " ") + "<" + mailbox + ">\r\n";
    head += "Reply-To: <" + mailbox + ">\r\n";
    head += "To: <" + AddressBytes(m.Recipient) + ">\r\n";
    head += "Subject: " + EncodeHeaderText(StripControlChars(m.Subject)) + "\r\n";
    // For the mailbox "x@y" the domain is "y". With no '@', indexOf gives -1 and mid(0) takes the
    // whole mailbox, so only an empty mailbox or one ending in '@' falls back to the fixed name.
    const QByteArray domain = mailbox.mid(mailbox.indexOf('@') + 1);
    head += "Message-ID: <" + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + "@" +
            (domain.isEmpty() ? QByteArray("quillmere") : domain) + ">\r\n";
    head += "MIME-Version: 1.0\r\n";
    if (!m.UnsubscribeUrl.isEmpty())
        head += "List-Unsubscribe:<" + StripControlChars(m.UnsubscribeUrl).toUtf8() + ">,<mailto:" + mailbox + ">\r\n";

    const QByteArray alt = Boundary();
    QByteArray body;
    // The plain part precedes the HTML part, since a reader of multipart/alternative prefers the
    // last part it can show.
    if (!m.TextBody.isEmpty())
        body += "--" + alt + "\r\n" + TextPart("text/plain", m.TextBody);
    body += "--" + alt + "\r\n" + TextPart("text/html", m.Body);
    body += "--" + alt + "--\r\n";
    const QByteArray altType = "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n";

    // Without an attachment, the alternative part is the whole body.
    if (m.Attachment.isEmpty())
        return head + altType + "\r\n" + body;

    QFile file(m.Attachment);
    // ShareEmail catches this throw and reports sesError.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the attachment " + QFileInfo(m.Attachment).fileName().toStdString());
    const QByteArray mixed = Boundary();
    QByteArray fileName = StripControlChars(QFileInfo(m.Attachment).fileName()).toUtf8();
    // Backslashes and quotes become '_' before the name is percent-encoded for the filename*
    // parameter.
    fileName.replace("\\", "_").replace("\"", "_");
    QByteArray out = head + "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n";
    out += "--" + mixed + "\r\n" + altType + "\r\n" + body;
    out += "--" + mixed + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename*=UTF-8''" +
           fileName.toPercentEncoding() + "\r\n\r\n" + Base64Lines(file.readAll());
    out += "--" + mixed + "--\r\n";
    return out;
}

bool SendEmailThreadWorking() { return gSendEmailThreadWorking.load(); }

TSendEmailThread::TSendEmailThread(TEmailMessage message, TSendEmailOnStatusProc onStatus)
    : FMessage(std::move(message)), FOnStatus(std::move(onStatus))
{
}

void TSendEmailThread::run()
{
    // The exchange succeeds only when no other run holds the flag, and only the run that set it
    // clears it.
    bool expected = false;
    if (!gSendEmailThreadWorking.compare_exchange_strong(expected, true))
        return; // another send is running: this one ends without sending
    ShareEmail();
    gSendEmailThreadWorking.store(false);
}

// The status is stored in sendEmailStatus first. Without a callback or an application object,
// nothing more happens.
void TSendEmailThread::Report(TSendEmailStatus status)
{
    sendEmailStatus = status;
    if (!FOnStatus)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    TSendEmailOnStatusProc proc = FOnStatus;
    // The callback runs on the application object's thread, and BlockingQueuedConnection keeps the
    // worker waiting until it returns. The callback is copied into the lambda.
    QMetaObject::invokeMethod(app, [proc, status] { proc(status); }, Qt::BlockingQueuedConnection);
}

void TSendEmailThread::ShareEmail()
{
    // Checked before anything is built or opened, so this early return has nothing to release.
    if (!IsValidEmail(FMessage.Recipient)) {
        LogFileAdd(QStringLiteral("TSendEmailThread.ShareEmail: the recipient is not a valid address"));
        Report(sesError);
        return;
    }
    QByteArray message;
    try {
        // The message is built before the curl handle exists, so an unreadable attachment needs no
        // cleanup.
        message = BuildMimeMessage(FMessage);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TSendEmailThread.ShareEmail: ") + QString::fromStdString(e.what()));
        Report(sesError);
        return;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        LogFileAdd(QStringLiteral("TSendEmailThread.ShareEmail: no SMTP client"));
        Report(sesError);
        return;
    }
    // The server's address put together and read by libcurl's URL API: what
    // decides whether TLS may be left out is what libcurl connects to.
    const TNetAddress server = TNetAddress::FromHostPort(QStringLiteral("smtp"), FMessage.Host.trimmed(), FMessage.Port);
    if (!server.IsValid()) {
        LogFileAdd(QStringLiteral("TSendEmailThread.ShareEmail: the mail server's address cannot be used: ") + server.Error());
        // The handle is freed before reporting, since this path returns before the common cleanup.
        curl_easy_cleanup(curl);
        Report(sesError);
        return;
    }
    // Decides the TLS rule set below.
    const bool loopback = server.IsLoopback();
    bool leftMachine = false;
    const QByteArray user = FMessage.Username.toUtf8();
    // Not const so its bytes can be zeroed once the dialogue is over.
    QByteArray password = FMessage.Password.toUtf8();
    const QByteArray from = "<" + AddressBytes(FMessage.Username) + ">";
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + AddressBytes(FMessage.Recipient) + ">").constData());
    // upload, dialogue and error live in this frame and must outlive curl_easy_perform, which gets
    // their addresses.
    TUploadState upload{message, 0};
    TDialogue dialogue;
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_CURLU, server.Handle());
    // Only SMTP is allowed, so the URL cannot switch libcurl to another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // Away from this machine the password only travels over TLS; without
    // TLS the dialogue connects to loopback addresses only.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(loopback ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (loopback)
        KeepToThisMachine(curl, &leftMachine);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &dialogue);
    // libcurl calls the debug callback only in verbose mode, so Trace depends on this.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which a worker thread must not receive.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A mail server that accepts and never answers, or answers a byte now
    // and then, must not keep this thread (and with it every later
    // invitation) for good: the three limits of the settings bound the
    // connection, each reply and the whole dialogue.
    const TNetLimits limits = NetLimits::Mail();
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.ConnectMs);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.LowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.LowSpeedSeconds);
    // The whole-dialogue limit is never shorter than the connect limit: TotalMs 5000 with
    // ConnectMs 10000 gives 10000.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(limits.TotalMs, limits.ConnectMs));

    const CURLcode code = curl_easy_perform(curl);
    // Reported whenever the server answered, even if the dialogue then failed.
    if (dialogue.Connected)
        Report(sesConnected);
    if (code == CURLE_OK) {
        Report(sesDisconnected);
    } else {
        const QString reason = leftMachine ? QStringLiteral("the mail server's name does not lead to this machine")
            : error[0]                     ? QString::fromUtf8(error)
                                           : QString::fromUtf8(curl_easy_strerror(code));
        LogFileAdd(QStringLiteral("TSendEmailThread.ShareEmail: ") + reason);
        // A refused recipient wins over the TLS and generic errors, since it names the cause.
        if (dialogue.RecipientRefused)
            Report(sesNoRecipient);
        else if (code == CURLE_USE_SSL_FAILED)
            Report(sesNoTSL);
        else
            Report(sesError);
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    // Zeroes the password bytes after the handle that used them is gone.
    password.fill('\0');
}

TSendEmailThread* SendEmailOnThread(const TEmailMessage& message, TSendEmailOnStatusProc onStatus)
{
    auto* thread = new TSendEmailThread(message, std::move(onStatus));
    // Because of deleteLater, the returned pointer is good only until the thread finishes and the
    // event loop frees it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

} // namespace qm
