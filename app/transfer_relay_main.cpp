// qm-transfer-relay: hands sealed files over by key between Quillmere
// programs, of this computer or of the network. The program starts it on
// 127.0.0.1 when nothing answers there; for a home or an office network
// someone runs it on one computer with --listen (see the README). Its
// options are those of kUsage below, which --help prints with the relay's
// limits.
//
// --wrong-keys N and --wrong-key-seconds N, the limit of wrong keys per
// address of earlier relays, are taken and have no effect (a service set up
// with them still starts): with 10^39 keys there is nothing to guess, and
// the limit locked out whoever shared the guesser's address.
//
// Clients must present the settings file's Transfer/ApiKey. Prints
// "qm-transfer-relay: serving on ADDRESS port PORT" once it serves, unless
// --quiet (the program starts it so, in its own terminal).

#include "bridge/endpoint/LoopbackPeer.h"
#include "core/AppSettings.h"
#include "exchange/transfer/TransferSettings.h"
#include "platform/transfer/RelayOffers.h"
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/TransferRelay.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

const char kUsage[] =
    "usage: qm-transfer-relay [--listen ADDRESS] [--port N] [--idle-seconds N]\n"
    "                         [--key-lifetime-seconds N] [--quiet] [--help]\n"
    "\n"
    "Hands files sent by key over between Quillmere programs, sealed end to end.\n"
    "\n"
    "  --listen ADDRESS            the address to serve on: 127.0.0.1 (the default;\n"
    "                              this computer only), an address of this computer,\n"
    "                              0.0.0.0 (all its IPv4 addresses) or :: (all)\n"
    "  --port N                    the port (default: Transfer/RelayPort of the\n"
    "                              settings, 19461)\n"
    "  --idle-seconds N            end after N seconds without an open offer; 0: never\n"
    "                              (default: Transfer/RelayIdleSeconds, 600)\n"
    "  --key-lifetime-seconds N    a key nobody claimed expires after N seconds (600)\n"
    "  --quiet                     print nothing once serving\n"
    "  --help                      print this and end\n"
    "  --wrong-keys N, --wrong-key-seconds N\n"
    "                              taken for services set up for earlier relays;\n"
    "                              no effect (a wrong key locks nobody out)\n";

// The relay's limits, from its defaults, for the usage.
std::string Limits()
{
    const qm::TRelayOptions o;
    auto line = [](const QString& text) { return text.toStdString() + "\n"; };
    return "\nLimits:\n"
        + line(QStringLiteral("  open offers: %1 for one installation (its name as it comes from one address),")
                   .arg(o.MaxOffersPerClient))
        + line(QStringLiteral("    %1 for one address, %2 in all. When a share is full, a newcomer takes a")
                   .arg(o.MaxOffersPerAddress)
                   .arg(o.MaxOffers))
        + line(QStringLiteral("    place from a side that holds two offers more than its own, compared network"))
        + line(QStringLiteral("    by network (IPv4 /8, /16, /24; IPv6 /32, /48, /56, /64), then host (by its"))
        + line(QStringLiteral("    link-layer address on this computer's own networks), address, installation"))
        + line(QStringLiteral("  a claimed transfer moves at least %1 KiB a second, reckoned over each %2 s;")
                   .arg(o.MinBytesPerSecond / 1024)
                   .arg(o.RateWindowMs / 1000))
        + line(QStringLiteral("    a side that shows no sign of life for %1 s is given up").arg(o.StaleMs / 1000))
        + line(QStringLiteral("  a transfer holds its file's bytes up to %1 KiB on their way, all transfers")
                   .arg(o.PipeBytes / 1024))
        + line(QStringLiteral("    %1 MiB (beyond it a transfer gets %2 KiB); the largest file: %3 GiB")
                   .arg(o.MaxBufferedBytes >> 20)
                   .arg(qm::TRelayOffers::SmallPipeBytes / 1024)
                   .arg(o.MaxOfferBytes >> 30))
        + line(QStringLiteral("  a request comes whole within %1 s (head %2 KiB, other bodies %3 KiB); a state")
                   .arg(o.HeadMs / 1000)
                   .arg(qm::RelayHead::MaxHeadBytes / 1024)
                   .arg(qm::TRelayOffers::MaxSmallBody / 1024))
        + line(QStringLiteral("    request is held up to %1 s; %2 connections at once (or as many as the")
                   .arg(o.PollHoldMs / 1000)
                   .arg(o.MaxConnections))
        + line(QStringLiteral("    system lets it open), the oldest without a whole request giving way"));
}

std::string Usage() { return kUsage + Limits(); }

// A whole number within the bounds, from the argument after the option.
bool Number(const QStringList& args, int& i, qint64 low, qint64 high, qint64& out)
{
    if (i + 1 >= args.size())
        return false;
    bool ok = false;
    out = args[++i].toLongLong(&ok);
    return ok && out >= low && out <= high;
}

} // namespace

int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));

    qm::TRelayOptions options;
    options.ApiKey = qm::AppSettings::TransferApiKey();
    options.IdleEndMs = qint64(qm::TransferSettings::RelayIdleSeconds()) * 1000;
    // Offers of programs of this computer count by their account, which the
    // kernel tells for a connection over the loopback address.
    options.LoopbackAccount = [](quint16 clientPort, quint16 serverPort, bool ipv6) -> std::optional<std::uint32_t> {
        const std::optional<qm::TPeerSocket> peer = qm::LoopbackPeerSocket(clientPort, serverPort, ipv6);
        if (!peer || peer->State != qm::PeerStateEstablished)
            return std::nullopt;
        return peer->Uid;
    };
    qint64 port = qm::TransferSettings::RelayPort();
    bool quiet = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        qint64 n = 0;
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        } else if (a == QLatin1String("--quiet")) {
            ok = quiet = true;
        } else if (a == QLatin1String("--listen") && i + 1 < args.size()) {
            options.Address = args[++i].trimmed();
            ok = !options.Address.isEmpty();
        } else if (a == QLatin1String("--port")) {
            ok = Number(args, i, 1, 65535, port);
        } else if (a == QLatin1String("--idle-seconds")) {
            ok = Number(args, i, 0, 365LL * 24 * 3600, n);
            options.IdleEndMs = n * 1000;
        } else if (a == QLatin1String("--key-lifetime-seconds")) {
            ok = Number(args, i, 1, 7LL * 24 * 3600, n);
            options.KeyLifetimeMs = n * 1000;
        } else if (a == QLatin1String("--wrong-keys")) {
            ok = Number(args, i, 1, 1000, n); // (no effect, see above)
        } else if (a == QLatin1String("--wrong-key-seconds")) {
            ok = Number(args, i, 1, 24 * 3600, n); // (no effect, see above)
        }
        if (!ok) {
            std::fputs(Usage().c_str(), stderr);
            return 2;
        }
    }

    qm::TTransferRelay relay(options);
    if (!relay.Start(quint16(port))) {
        // Another relay may serve the port already (the program starts one
        // when it finds none), or the address is not one of this computer.
        std::fprintf(stderr, "qm-transfer-relay: cannot listen on %s port %d (in use, or not an address of this computer)\n",
                     qPrintable(options.Address), int(port));
        return 1;
    }
    if (!quiet) {
        std::printf("qm-transfer-relay: serving on %s port %d\n", qPrintable(options.Address), int(relay.Port()));
        std::fflush(stdout);
    }
    relay.RunUntilIdle();
    return 0;
}
