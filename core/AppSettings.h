#pragma once
#include <QString>
#include <QVariant>

namespace qm {

// The program's own settings file (~/.config/Quillmere/quillmere.conf, mode
// 0600). It holds the built-in pass phrases and archive passwords, whose
// defaults are the values every installation uses (stored texts and
// exchange files depend on them), and small state that must survive a
// restart outside the databases. Safe to use from any thread.
namespace AppSettings {

// Keys of the built-in secrets.
inline constexpr const char* TextCipherPassPhraseKey = "Secrets/TextCipherPassPhrase";
inline constexpr const char* DatabaseBackupPasswordKey = "Secrets/DatabaseBackupPassword";
inline constexpr const char* SingleDestinationPasswordKey = "Secrets/SingleDestinationPassword";
inline constexpr const char* DestinationArchivePasswordKey = "Secrets/DestinationArchivePassword";
inline constexpr const char* DeviceIdentityPasswordKey = "Secrets/DeviceIdentityPassword";
// One password for every face pack written or read (pictures/packs/). The
// zip format's traditional encryption only keeps casual eyes out; a pack is
// never called protected.
inline constexpr const char* FacePackPasswordKey = "Secrets/FacePackPassword";
// The client key of the file-transfer service (exchange/transfer/).
inline constexpr const char* TransferApiKeyKey = "Transfer/ApiKey";
// The password of the maker's shared mailbox that sends invitations.
inline constexpr const char* ShareMailboxPasswordKey = "Secrets/ShareMailboxPassword";

QString TextCipherPassPhrase();
QString DatabaseBackupPassword();
QString SingleDestinationPassword();
QString DestinationArchivePassword();
QString DeviceIdentityPassword();
QString FacePackPassword();
QString TransferApiKey();
QString ShareMailboxPassword();

// The most one zip extraction may write, in bytes (the archive's declared
// sizes; TZip refuses more). A missing, unreadable or non-positive value
// gives the default.
inline constexpr const char* ZipExtractionLimitKey = "Limits/ZipExtractionBytes";
inline constexpr qint64 DefaultZipExtractionLimit = qint64(4) << 30; // 4 GiB
qint64 ZipExtractionLimit();

// The largest database a backup may hold, in bytes (what its entry's header
// declares); a restore or a sync refuses a larger one before writing
// anything. A missing, unreadable or non-positive value gives the default.
inline constexpr const char* BackupExtractionLimitKey = "Limits/BackupExtractionBytes";
inline constexpr qint64 DefaultBackupExtractionLimit = qint64(1) << 30; // 1 GiB
qint64 BackupExtractionLimit();

// Any value; the built-in default applies when the file does not hold one.
QVariant Value(const QString& key, const QVariant& fallback = {});
// Sets every value given (an invalid QVariant removes its key) in one write
// of the file. An empty text when the file holds them; else what kept them
// out of it, for the user: the file, the cause and what mends it (the
// write is logged as failed, and the file holds what it held).
QString Store(const QVariantMap& values);
// One value set or removed; true when the file holds the change (a failure
// is logged).
bool SetValue(const QString& key, const QVariant& value);
bool Remove(const QString& key);

// Grows by one with every change made through this namespace (a value set
// or removed, another file); a reader that keeps a value reads it again
// when this has moved. Changes made to the file by hand while the program
// runs are not seen.
quint64 Generation();

// A value read from the settings and kept by its reader (typically as a
// thread_local) until the settings change: Get calls read() the first time
// and again only after Generation() has moved.
template <typename T>
class TKept {
public:
    template <typename Read>
    const T& Get(Read read)
    {
        const quint64 generation = Generation();
        if (FGeneration != generation) {
            FValue = read();
            FGeneration = generation;
        }
        return FValue;
    }

protected:
    T FValue{};

private:
    quint64 FGeneration = 0; // Generation() starts at 1: nothing is kept yet
};

QString FilePath();
void SetFilePathOverride(const QString& path); // tests; empty: the real file

} // namespace AppSettings
} // namespace qm
