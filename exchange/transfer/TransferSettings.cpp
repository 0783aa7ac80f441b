/*
 * Reads the transfer settings, each falling back to its default when it is missing or out of
 * range. From those settings it builds the relay transfer back-end, unless a factory has been
 * installed in its place.
 */
#include "exchange/transfer/TransferSettings.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/files/DataFolders.h"
#include "platform/transfer/RelayTransferBackend.h"

namespace qm {
namespace {

TTransferBackendFactory& Factory()
{
    // One factory for the whole program, empty until SetTransferBackendFactory sets it.
    static TTransferBackendFactory factory;
    return factory;
}

int IntSetting(const char* key, int fallback, int low, int high)
{
    bool ok = false;
    const int v = AppSettings::Value(QLatin1String(key), fallback).toInt(&ok);
    // A value that is not a whole number or lies outside low..high gives the fallback; a port of
    // 70000 or "abc" gives DefaultRelayPort.
    return ok && v >= low && v <= high ? v : fallback;
}

} // namespace

namespace TransferSettings {

QString RelayHost()
{
    const QString host = AppSettings::Value(QLatin1String(RelayHostKey)).toString().trimmed();
    // A blank or whitespace-only host means the default.
    return host.isEmpty() ? QLatin1String(DefaultRelayHost) : host;
}

quint16 RelayPort() { return quint16(IntSetting(RelayPortKey, DefaultRelayPort, 1, 65535)); }
int WaitSeconds() { return IntSetting(WaitSecondsKey, DefaultWaitSeconds, 0, 24 * 3600); }
int RelayIdleSeconds() { return IntSetting(RelayIdleSecondsKey, DefaultRelayIdleSeconds, 1, 24 * 3600); }
QString RelayProgram() { return AppPaths::ExePath() + QStringLiteral("qm-transfer-relay"); }

QString TokenPath()
{
    return AppPaths::DataSubFolder(QLatin1String(DataFolders::System)) + QStringLiteral("/sendanywhere.token");
}

} // namespace TransferSettings

std::unique_ptr<ITransferBackend> CreateTransferBackend()
{
    // An installed factory supplies every backend; the relay path below is used only while none is
    // set.
    if (Factory())
        return Factory()();
    TRelayClientOptions options;
    options.Host = TransferSettings::RelayHost();
    options.Port = TransferSettings::RelayPort();
    options.WaitSeconds = TransferSettings::WaitSeconds();
    options.RelayProgram = TransferSettings::RelayProgram();
    // The relay program's arguments carry the same port the client is given, so both sides use one
    // port.
    options.RelayArguments = {QStringLiteral("--port"), QString::number(options.Port), QStringLiteral("--idle-seconds"),
                              QString::number(TransferSettings::RelayIdleSeconds()), QStringLiteral("--quiet")};
    return std::make_unique<TRelayTransferBackend>(options);
}

void SetTransferBackendFactory(TTransferBackendFactory factory) { Factory() = std::move(factory); }

} // namespace qm
