#pragma once
#include <QString>
#include <QtGlobal>

namespace qm {

// Where partner content comes from and how far a download may go. Each value
// lives in the program's settings file (core/AppSettings.h) with the default
// given here, so a test or an installation can point the program elsewhere.
namespace ContentSettings {

inline constexpr const char* HostKey = "Content/Host";                   // host[:port] of the content server
inline constexpr const char* SchemeKey = "Content/Scheme";               // "https"; "http" is honoured for a loopback host only
inline constexpr const char* ConnectivityHostKey = "Content/ConnectivityHost";
inline constexpr const char* ConnectivityPortKey = "Content/ConnectivityPort";
inline constexpr const char* PrivacyPageKey = "Content/PrivacyPage";
inline constexpr const char* CaFileKey = "Content/CAFile";               // see CaFile()
inline constexpr const char* MaxDownloadBytesKey = "Content/MaxDownloadBytes";

inline constexpr qint64 DefaultMaxDownloadBytes = qint64(64) << 20; // 64 MiB

QString Host();
// The content root: scheme + "://" + host + "/"; empty when the host setting
// is more than a host with an optional port (then no request is made).
QString Root();
QString ConnectivityHost();
int ConnectivityPort();
QString PrivacyPage();
QString CaFile(); // trusted certificates (PEM) in place of the system's; empty: the system's
qint64 MaxDownloadBytes();

} // namespace ContentSettings
} // namespace qm
