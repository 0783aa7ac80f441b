#pragma once
#include "platform/transfer/TransferBackend.h"

#include <QString>
#include <functional>
#include <memory>

namespace qm {

// Where the file transfer finds its relay and how long a sender waits, from
// the settings file (core/AppSettings.h); the API key is kept there with
// the other built-in keys (AppSettings::TransferApiKey).
//
// The relay is on this computer by default (127.0.0.1, started beside the
// program when nothing answers there; so for any form of this computer's
// address in Transfer/RelayHost, as the network client reads it: 127.1,
// ::1, localhost). A relay that another computer of the network runs
// (qm-transfer-relay --listen <address>) is named by its host name or
// address in Transfer/RelayHost and its port in Transfer/RelayPort; the
// program then starts none of its own.
namespace TransferSettings {

inline constexpr const char* RelayHostKey = "Transfer/RelayHost";       // 127.0.0.1
inline constexpr const char* RelayPortKey = "Transfer/RelayPort";       // 19461
inline constexpr const char* WaitSecondsKey = "Transfer/WaitSeconds";   // 600
inline constexpr const char* RelayIdleSecondsKey = "Transfer/RelayIdleSeconds"; // 600
inline constexpr const char* DefaultRelayHost = "127.0.0.1";
inline constexpr quint16 DefaultRelayPort = 19461;
inline constexpr int DefaultWaitSeconds = 600;
inline constexpr int DefaultRelayIdleSeconds = 600;

// The host as written (blanks around it dropped); the default when empty.
QString RelayHost();
quint16 RelayPort();
int WaitSeconds();
int RelayIdleSeconds();
// The relay program beside this one.
QString RelayProgram();
// The file that keeps this installation's token: QMSystem/sendanywhere.token
// of the data folder.
QString TokenPath();

} // namespace TransferSettings

// The transfer back-end every transfer uses: the loopback relay client
// configured from the settings, unless a factory was set (tests).
std::unique_ptr<ITransferBackend> CreateTransferBackend();
using TTransferBackendFactory = std::function<std::unique_ptr<ITransferBackend>()>;
void SetTransferBackendFactory(TTransferBackendFactory factory); // empty: the relay client

} // namespace qm
