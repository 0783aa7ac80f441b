// qm-transfer-peer: one side of a file transfer by key, as the program does
// it (the wrapper over the relay client, configured from the settings file
// of its HOME), for tests that hand a file between two processes.
//
//   qm-transfer-peer send <file>
//   qm-transfer-peer receive <key> <folder>
//   qm-transfer-peer dialog-send <file>
//   qm-transfer-peer dialog-receive <extension> <folder>
//
// Prints one line per reported code ("STATE <code>"), the key ("KEY <key>"),
// the received file ("FILE <path>") and why the transfer ended where the
// codes do not say it all ("WHY <words>"); exits 0 on success, 2 on a cancel,
// 3 on an error. The dialog forms show the program's file-transfer dialog
// instead (for trying it by hand) and print its result ("RESULT <r> <path>").

#include "core/AppSettings.h"
#include "core/services/FileTransferService.h"
#include "exchange/transfer/FileTransferDialogService.h"
#include "exchange/transfer/SendAnywhere.h"
#include "exchange/transfer/TransferSettings.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("dialog-send")) {
        qm::TFileTransferDialogService().SendFile(nullptr, args[2]);
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("dialog-receive")) {
        const qm::TReceivedFile r = qm::TFileTransferDialogService().ReceiveFile(args[2], args[3]);
        std::printf("RESULT %d %s\n", r.ModalResult, qPrintable(r.FilePath));
        return 0;
    }
    const bool send = args.size() == 3 && args[1] == QLatin1String("send");
    const bool receive = args.size() == 4 && args[1] == QLatin1String("receive");
    if (!send && !receive) {
        std::fprintf(stderr, "usage: qm-transfer-peer send <file> | receive <key> <folder>\n");
        return 64;
    }

    qm::TSendAnywhere transfer;
    transfer.Init(qm::AppSettings::TransferApiKey(), qm::TransferSettings::TokenPath());
    transfer.OnListen = [&](int state, const QString&, const QString& filePath, const QString& key, quint64, quint64) {
        std::printf("STATE %d\n", state);
        if (state == qm::STATE_PREPARING_UPDATED_KEY)
            std::printf("KEY %s\n", qPrintable(key));
        if (state == qm::STATE_PREPARING_UPDATED_FILE_LIST)
            std::printf("FILE %s\n", qPrintable(filePath));
        std::fflush(stdout);
        const bool finished =
            state == qm::STATE_FINISHED_SUCCESS || state == qm::STATE_FINISHED_CANCEL || state == qm::STATE_FINISHED_ERROR;
        if (finished && !transfer.EndReason().isEmpty())
            std::printf("WHY %s\n", qPrintable(transfer.EndReason()));
        std::fflush(stdout);
        if (finished)
            QCoreApplication::exit(state == qm::STATE_FINISHED_SUCCESS ? 0 : state);
    };
    if (send)
        transfer.Send(args[2]);
    else
        transfer.Receive(args[2], args[3]);
    transfer.Start();
    return app.exec();
}
