/*
 * Reads and writes one INI settings file through QSettings under a single mutex, with built-in
 * values for the secret keys. Value opens the file at the current path for each read and prefers
 * Defaults over the caller's fallback. Store applies a whole map in one sync, makes the folder and
 * file private before and after, and bumps the generation counter that TKept readers poll. When
 * the write fails, WriteFault builds a message for the user outside the lock, and the failure is
 * logged.
 */
#include "core/AppSettings.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/files/AccessFaults.h"
#include "core/files/DiskSpace.h"
#include "core/files/PrivateModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <sys/stat.h>

#include <atomic>

namespace qm::AppSettings {
namespace {
QMutex gMutex;
QString gOverride;
// Starts at 1 so that a TKept, whose own generation starts at 0, reads on its first Get; Changed
// only ever increments it.
std::atomic<quint64> gGeneration{1};

void Changed()
{
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const QHash<QString, QString>& Defaults()
{
    // Built once on first use. Value consults it before the caller's fallback, so a fallback
    // passed for one of these keys is never used.
    static const QHash<QString, QString> d = {
        {QLatin1String(TextCipherPassPhraseKey), QStringLiteral("LID_AT_CANDLE_91")},
        {QLatin1String(DatabaseBackupPasswordKey), QStringLiteral("#Lq]fJN42z_B,k8u?G/o-(T#w")},
        {QLatin1String(SingleDestinationPasswordKey), QStringLiteral("6Tb&)?Gm+Wu4K!;9_Rx*Ce~h7")},
        {QLatin1String(DestinationArchivePasswordKey), QStringLiteral("7!@;&]Wd0xTRe3s#=M-qb^y^9")},
        {QLatin1String(DeviceIdentityPasswordKey), QStringLiteral("Kq2ze^%j8Wn!61pRxt?47mVb3")},
        {QLatin1String(FacePackPasswordKey), QStringLiteral("Vq7;Rz!m2K^xP0w&Ld9@sE4+j")},
        {QLatin1String(TransferApiKeyKey), QStringLiteral("b7d5270439a61f41f447576ddc702cd8dbfd128c")},
        {QLatin1String(ShareMailboxPasswordKey), QStringLiteral("Hq7$Lw2!cVn9Rb&T")},
    };
    return d;
}

QString PathLocked()
{
    // A test override replaces the whole file path, not only its folder.
    if (!gOverride.isEmpty())
        return gOverride;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With no writable config location, the path falls back to ~/.config under the home folder.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quillmere/quillmere.conf");
}

void Protect(const QString& file)
{
    // Creates missing parents private (0700) and strips group and other bits from one that exists.
    AppPaths::MakePrivateFolder(QFileInfo(file).absolutePath());
    // (of the owner's bits none is added: a file the user made read-only
    // stays so)
    TightenFileMode(file);
}

// Why the settings file could not be written, with what mends it: what
// keeps this account from its folder or from the file, a full disk, or
// else the file as such.
QString WriteFault(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    const QString what = QStringLiteral("the settings file");
    QList<AccessFaults::TFault> faults = AccessFaults::ToFolder(folder, QStringLiteral("the folder"), what, true);
    faults += AccessFaults::ToFile(file, what);
    const QString named = QStringLiteral("Quillmere could not write its settings file %1").arg(QDir::toNativeSeparators(file));
    if (!faults.isEmpty())
        return named + QStringLiteral(": ") + AccessFaults::Clauses(faults, QStringLiteral("Quillmere"));
    // (the file is written anew beside itself: room for it and a little more)
    const qint64 needed = QFileInfo(file).size() + 64 * 1024;
    if (DiskSpace::LacksRoom(folder, needed))
        return named + QStringLiteral(". ") + DiskSpace::FullMessage(folder, needed);
    // Reached when no access fault was found and the disk has room.
    return named + QStringLiteral(" (the disk holding it refused the write).");
}
} // namespace

QString FilePath()
{
    QMutexLocker lock(&gMutex);
    return PathLocked();
}

void SetFilePathOverride(const QString& path)
{
    QMutexLocker lock(&gMutex);
    gOverride = path;
    Changed();
}

quint64 Generation()
{
    return gGeneration.load(std::memory_order_acquire);
}

QVariant Value(const QString& key, const QVariant& fallback)
{
    QMutexLocker lock(&gMutex);
    // A fresh QSettings on each call reads from the path in force now, so a changed override
    // applies at once.
    QSettings s(PathLocked(), QSettings::IniFormat);
    const auto def = Defaults().constFind(key);
    const QVariant dflt = def != Defaults().cend() ? QVariant(*def) : fallback;
    return s.value(key, dflt);
}

QString Store(const QVariantMap& values)
{
    QString path;
    QSettings::Status status = QSettings::NoError;
    {
        QMutexLocker lock(&gMutex);
        path = PathLocked();
        Protect(path);
        {
            QSettings s(path, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                // An invalid QVariant in the map means remove the key.
                if (it.value().isValid())
                    s.setValue(it.key(), it.value());
                else
                    s.remove(it.key());
            }
            s.sync();
            // Read after sync, so the status reflects the write to disk.
            status = s.status();
        }
        // Protected again after the sync, because the sync may have made the file anew.
        Protect(path);
        // Counted even when the write failed, so kept values are read again from whatever the file
        // now holds.
        Changed();
    }
    if (status == QSettings::NoError)
        return {};
    // (named without the lock: the log and the looks at the file take
    // their own)
    const QString fault = WriteFault(path);
    LogFileAdd(QStringLiteral("AppSettings.Store error: ") + fault);
    return fault;
}

// Store's failure text collapses to false; its log entry remains.
bool SetValue(const QString& key, const QVariant& value) { return Store({{key, value}}).isEmpty(); }

bool Remove(const QString& key) { return Store({{key, QVariant()}}).isEmpty(); }

QString TextCipherPassPhrase() { return Value(QLatin1String(TextCipherPassPhraseKey)).toString(); }
QString DatabaseBackupPassword() { return Value(QLatin1String(DatabaseBackupPasswordKey)).toString(); }
QString SingleDestinationPassword() { return Value(QLatin1String(SingleDestinationPasswordKey)).toString(); }
QString DestinationArchivePassword() { return Value(QLatin1String(DestinationArchivePasswordKey)).toString(); }
QString DeviceIdentityPassword() { return Value(QLatin1String(DeviceIdentityPasswordKey)).toString(); }
QString FacePackPassword() { return Value(QLatin1String(FacePackPasswordKey)).toString(); }
QString TransferApiKey() { return Value(QLatin1String(TransferApiKeyKey)).toString(); }
QString ShareMailboxPassword() { return Value(QLatin1String(ShareMailboxPasswordKey)).toString(); }

qint64 ZipExtractionLimit()
{
    bool ok = false;
    const qint64 limit = Value(QLatin1String(ZipExtractionLimitKey)).toLongLong(&ok);
    // A value such as "abc", 0 or -5 gives the default.
    return ok && limit > 0 ? limit : DefaultZipExtractionLimit;
}

qint64 BackupExtractionLimit()
{
    bool ok = false;
    const qint64 limit = Value(QLatin1String(BackupExtractionLimitKey)).toLongLong(&ok);
    return ok && limit > 0 ? limit : DefaultBackupExtractionLimit;
}

} // namespace qm::AppSettings
