#pragma once
#include <QByteArray>
#include <QString>
#include <QThread>
#include <functional>

namespace qm {

enum TSendEmailStatus : int { sesConnected = 0, sesDisconnected = 1, sesNoRecipient = 2, sesNoTSL = 3, sesError = 4 };

// Called on the UI thread, once per status event, while the worker waits.
using TSendEmailOnStatusProc = std::function<void(TSendEmailStatus status)>;

// One e-mail, as the sending thread takes it.
struct TEmailMessage {
    QString Host;
    int Port = 26;
    QString Username;  // the mailbox: login, From address and Reply-To
    QString Password;
    QString Name;      // the From display name
    QString Recipient; // the only envelope recipient
    QString Subject;
    QString Body;      // HTML
    QString TextBody;  // plain text; no plain part when empty
    QString Attachment; // a file path or empty
    QString UnsubscribeUrl; // the List-Unsubscribe page; no header when empty
};

// The whole RFC 5322 message of an e-mail: headers (the subject and the
// display name as RFC 2047 words when not ASCII, control characters
// removed), the plain text before the HTML as multipart/alternative, the
// attachment (when given) in an outer multipart/mixed, and the
// List-Unsubscribe line. Lines end in CR LF.
QByteArray BuildMimeMessage(const TEmailMessage& message);
// A header value safe for one line: control characters (CR, LF, TAB, DEL,
// C1, line and paragraph separators) removed.
QString StripControlChars(const QString& text);
// RFC 2047 B-words for a header text that is not plain ASCII (the text
// itself when it is); long texts become several words joined by CR LF SP.
QByteArray EncodeHeaderText(const QString& text);

// True while a thread is sending (one at a time, process-wide).
bool SendEmailThreadWorking();

// Sends one e-mail over SMTP (libcurl) on its own thread and frees itself
// when it ends. When another send is running it ends at once without
// sending and without a status. Statuses: connected, then disconnected
// after a finished dialogue; a refused recipient gives sesNoRecipient, a
// server without STARTTLS where it is required sesNoTSL, any other failure
// sesError (the reason goes to the log, never the password). A host that is
// not loopback must offer STARTTLS.
class TSendEmailThread : public QThread {
    Q_OBJECT
public:
    explicit TSendEmailThread(TEmailMessage message, TSendEmailOnStatusProc onStatus = {});

    TSendEmailStatus sendEmailStatus = sesDisconnected; // the last status
    const TEmailMessage& Message() const { return FMessage; }

protected:
    void run() override;

private:
    void ShareEmail();
    void Report(TSendEmailStatus status);

    TEmailMessage FMessage;
    TSendEmailOnStatusProc FOnStatus;
};

// Starts a thread for the message and returns at once (the thread, which
// frees itself when it ends).
TSendEmailThread* SendEmailOnThread(const TEmailMessage& message, TSendEmailOnStatusProc onStatus = {});

} // namespace qm
