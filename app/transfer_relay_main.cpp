// qm-transfer-relay: hands files over by key between Quillmere programs of
// this machine, on 127.0.0.1 only. The program starts it when nothing
// answers on the relay port; it ends itself once no offer has been open
// for a while.
//
//   qm-transfer-relay [--port N] [--idle-seconds N]
//
// The port and the idle time default to the settings file's
// Transfer/RelayPort and Transfer/RelayIdleSeconds; clients must present
// the settings file's Transfer/ApiKey.

#include "core/AppSettings.h"
#include "exchange/transfer/TransferSettings.h"
#include "platform/transfer/TransferRelay.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));

    int port = qm::TransferSettings::RelayPort();
    int idleSeconds = qm::TransferSettings::RelayIdleSeconds();
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            port = args[++i].toInt(&ok);
            ok = ok && port > 0 && port < 65536;
        } else if (args[i] == QLatin1String("--idle-seconds") && i + 1 < args.size()) {
            idleSeconds = args[++i].toInt(&ok);
            ok = ok && idleSeconds > 0;
        }
        if (!ok) {
            std::fprintf(stderr, "usage: qm-transfer-relay [--port N] [--idle-seconds N]\n");
            return 2;
        }
    }

    qm::TRelayOptions options;
    options.ApiKey = qm::AppSettings::TransferApiKey();
    options.IdleEndMs = qint64(idleSeconds) * 1000;
    qm::TTransferRelay relay(options);
    if (!relay.Start(quint16(port))) {
        // Another relay serves the port already.
        std::fprintf(stderr, "qm-transfer-relay: 127.0.0.1:%d is in use\n", port);
        return 0;
    }
    relay.RunUntilIdle();
    return 0;
}
