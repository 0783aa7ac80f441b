// qm-fuzz-seeds: writes the seed inputs of the fuzz targets, made by the
// program's own writers and clients: a vault with destinations, a card,
// personal information, a face and a cover; the sync part its saves write;
// its daily backup, and the vault a new installation makes with its backup;
// the write-ahead log of a vault being made; a destination script, its
// single-destination file and the destination archive of an export; a
// device-identity record; a face pack; what the content server hands over
// (a folder listing, a partner archive, a picture, a message); requests of
// the browser extension; the addresses the program asks and the hosts it
// puts together with a port; what the program's transfer clients send to a
// real relay and what it answers (recorded between them), and the sealed
// description of the files it sends.
//
//   qm-fuzz-seeds <folder>
//
// Each target's seeds go to <folder>/<target>/, in the form the target takes
// them (most targets read the first byte as a switch between two readings
// of the rest). Every file stays below 64 KiB, the longest input the runs
// beside the tests try. scripts/fuzz-seeds.sh writes them into
// tests/fuzz/corpus.
#include "FuzzSupport.h"
#include "RelayFuzzValues.h"
#include "RestoreChecks.h"
#include "challenge/library/ImageObject.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/UserSchema.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/sync/SyncPartWriter.h"
#include "core/zip/FileToZip.h"
#include "core/zip/Zip.h"
#include "exchange/backup/UnpackedBackup.h"
#include "exchange/backup/VaultSwap.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/PartnerContentUrl.h"
#include "exchange/devices/DeviceIdentityFile.h"
#include "exchange/exports/DestinationExport.h"
#include "exchange/menu/MakerSettings.h"
#include "pictures/packs/FacePackWriter.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferKey.h"
#include "platform/transfer/TransferRelay.h"
#include "records/cards/CardRecord.h"
#include "records/cards/CardRows.h"
#include "records/destfile/DestinationFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QtEndian>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace qm;

constexpr qint64 kMaxSeed = 64 * 1024;
QString gOut;
int gFailures = 0;
// Files the program's writers made above, as the program sends them by key.
QStringList gSendable;

void Fail(const QString& what)
{
    std::fprintf(stderr, "qm-fuzz-seeds: %s\n", qPrintable(what));
    ++gFailures;
}

// One seed: the switch byte (-1: none) and the bytes.
void Seed(const char* target, const char* name, int first, const QByteArray& bytes)
{
    QByteArray seed;
    if (first >= 0)
        seed.append(char(first));
    seed += bytes;
    if (seed.size() > kMaxSeed)
        return Fail(QStringLiteral("%1/%2 is %3 bytes, more than a run tries").arg(QLatin1String(target), QLatin1String(name)).arg(seed.size()));
    const QString folder = gOut + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seed) != seed.size())
        Fail(QStringLiteral("cannot write ") + file.fileName());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small face: a disc on a plain ground.
QImage Face(int side, const QColor& skin)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(skin);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(side * 0.15, side * 0.1, side * 0.7, side * 0.8));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(side * 0.33, side * 0.38, side * 0.08, side * 0.08));
    p.drawEllipse(QRectF(side * 0.58, side * 0.38, side * 0.08, side * 0.08));
    return image;
}

// A destination's script as the editor writes it.
QString Script(const QString& url, const QString& user, const QString& password, int group, int pos,
               const QString& identity)
{
    TScriptParser parser;
    TServiceInfo* service = parser.ServiceInfo();
    service->SetIqueMode(imDef);
    service->SetAutoLogin(true);
    service->SetLoginType(QStringLiteral("1"));
    service->SetGroupID(QString::number(group));
    service->SetPos(QString::number(pos));
    service->SetUnickID(identity);
    service->SetFirstName(QStringLiteral("Ann"));
    service->SetLastName(QStringLiteral("Lee"));
    service->SetEmail(QStringLiteral("ann.lee@example.org"));
    service->SetAddress(QStringLiteral("12 High Street"));
    service->SetCity(QStringLiteral("Leeds"));
    service->SetZip(QStringLiteral("LS1 4AP"));
    service->SetTel(QStringLiteral("+44 113 496 0000"));
    const auto add = [&parser](const char* word, const QString& value) {
        auto op = parser.GetOperationTemplateByName(QLatin1String(word));
        op->SetValue(value);
        parser.OperationList().push_back(std::move(op));
        return parser.OperationList().back().get();
    };
    add("WEBURL", url);
    add("WEBURLMOBI", QString(url).replace(QStringLiteral("www."), QStringLiteral("m.")));
    add("USERNAME", user);
    TOperation* pass = add("PASSWORD", password);
    pass->SetParamValue(ScriptKeys::Expired, QStringLiteral("45900"));
    add("EMAILNAME", QStringLiteral("ann.lee@example.org"));
    add("TELPHONE", QStringLiteral("+44 7700 900123"));
    return parser.GetOperationsText();
}

// A copy of a database with pages of 512 bytes and nothing unused, so that
// a small vault stays far below the longest input.
QByteArray Compact(const QString& path)
{
    const QString copy = path + QStringLiteral(".compact");
    fuzz::RemoveDatabase(copy);
    QFile::copy(path, copy);
    {
        TSqliteConnection db;
        db.Open(copy, TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.Exec(QStringLiteral("PRAGMA page_size=512"));
        db.Exec(QStringLiteral("VACUUM"));
    }
    return ReadFile(copy);
}

// The vault: three destinations, a card, the personal information, an own
// face and a cover, each saved after the last export.
QString MakeVault(const QString& home)
{
    const QString path = home + QStringLiteral("/user.s3db");
    fuzz::RemoveDatabase(path);
    TSqliteConnection db;
    db.Open(path);
    UserSchema::CreateCurrent(db);
    const double exported = 45800.25;
    const double saved = 45810.5;
    db.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :E, FIRSTNAME = 'Ann', LASTNAME = 'Lee', STREET = '12 High "
                           "Street', CITY = 'Leeds', ZIP = 'LS1 4AP', MOBILE = '+44 7700 900123', EMAIL1 = "
                           "'ann.lee@example.org', LASTUPDATED = :S"),
            {{QStringLiteral("E"), exported}, {QStringLiteral("S"), saved}});
    struct TDestination {
        const char* Name;
        const char* Url;
        const char* User;
        int Group;
        int Pos;
    } destinations[] = {{"Mail", "https://www.mail.example.org/", "ann.lee", 0, 1},
                        {"Bank", "https://www.bank.example.com/login", "ALEE7710", 1, 1},
                        {"Shop", "https://www.shop.example.net/", "ann@example.org", 3, 11}};
    for (const TDestination& d : destinations) {
        const QString identity = GenerateNewID();
        const TStoredScript stored = EncryptStoredScript(Script(QLatin1String(d.Url), QLatin1String(d.User),
                                                                QStringLiteral("k9#Lw2!pQ"), d.Group, d.Pos, identity));
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, "
                               "EXPIREDATA, ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED, ISMANUAL) VALUES "
                               "(:N, 'a note', :C1, :C2, :E, :D, 45900, 0, 0, :P, :G, :U, :L, 0)"),
                {{QStringLiteral("N"), QLatin1String(d.Name)},
                 {QStringLiteral("C1"), stored.CommandText},
                 {QStringLiteral("C2"), stored.CommandText2},
                 {QStringLiteral("E"), stored.CT2Encrypted},
                 {QStringLiteral("D"), 45700.0},
                 {QStringLiteral("P"), d.Pos},
                 {QStringLiteral("G"), d.Group},
                 {QStringLiteral("U"), identity},
                 {QStringLiteral("L"), saved}});
    }
    TCardRecords card;
    card.Issued = QStringLiteral("Example Bank");
    card.CardName = QStringLiteral("Everyday");
    card.ProcBy = QStringLiteral("Visa");
    card.Brand = QStringLiteral("Debit");
    card.Name = QStringLiteral("ANN LEE");
    card.No = QStringLiteral("4000056655665556");
    card.CVV = QStringLiteral("123");
    card.ExpDate = QStringLiteral("09/28");
    card.Pos = 1;
    TCardRows(db).Insert(card, saved);
    db.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) VALUES "
                           "(:I, 0, 'WMEY', :D, 0, '', :U)"),
            {{QStringLiteral("I"), PictureToPng(Face(48, QColor(0xe0, 0xb0, 0x90)))},
             {QStringLiteral("D"), saved},
             {QStringLiteral("U"), GenerateNewID()}});
    QBuffer cover;
    cover.setData(PictureToPng(Face(40, QColor(0x90, 0x70, 0x50)).scaled(60, 40)));
    cover.open(QIODevice::ReadOnly);
    AddRecordToSplashImageTableDB(db, &cover, QString(), QString(), QStringLiteral("own cover"), 1);
    db.Exec(QStringLiteral("UPDATE SPLASHIMAGES SET LASTUPDATED = :S"), {{QStringLiteral("S"), saved}});
    // The default picture a new vault holds, made small: the vault stays far
    // below the longest input.
    db.Exec(QStringLiteral("UPDATE SPLASHIMAGES SET IMG = :I WHERE TYPE_USER = 3"),
            {{QStringLiteral("I"), PictureToPng(Face(36, QColor(0x20, 0x60, 0x90)).scaled(54, 36))}});
    db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    return path;
}

// Why a restore would refuse the backup, as the backup target restores it
// (unpacked within its bounds, checked, brought up to the current
// version); empty when it would take it.
QString RestoreRefusal(const QString& archive)
{
    QDir().mkpath(AppPaths::DatabaseDir());
    TUnpackedBackup work(archive, QStringLiteral("restore"));
    if (!work.Ok())
        return QStringLiteral("not unpacked: ") + work.Refusal();
    QString reason = fuzz::RestoreCheckRefusal(work);
    if (reason.isEmpty()) {
        // swapped in for a vault of the current layout, as the target does
        const QString vault = AppPaths::UserDatabasePath();
        fuzz::RemoveDatabase(vault);
        {
            TSqliteConnection db;
            db.Open(vault);
            UserSchema::CreateCurrent(db);
        }
        if (!SwapVault(work.Path(), &reason) && reason.isEmpty())
            reason = QStringLiteral("not swapped in");
    }
    return reason;
}

// A database's bytes zipped as a backup; checked as the restore checks it.
QByteArray Backup(const QString& home, const QByteArray& database, const char* seed)
{
    const QString plain = home + QStringLiteral("/backup-source.s3db");
    fuzz::RemoveDatabase(plain);
    {
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly) || file.write(database) != database.size()) {
            Fail(QStringLiteral("cannot write ") + plain);
            return {};
        }
    }
    const QString backup = home + QStringLiteral("/20250601.s3db");
    QFile::remove(backup);
    if (!FileToZip(plain, backup, AppSettings::DatabaseBackupPassword(), {}, QStringLiteral("20250601.s3db"))) {
        Fail(QStringLiteral("no backup was written"));
        return {};
    }
    const QString refusal = RestoreRefusal(backup);
    if (!refusal.isEmpty())
        Fail(QStringLiteral("the restore refuses the seed %1: %2").arg(QLatin1String(seed), refusal));
    return ReadFile(backup);
}

// A vault of the current layout as the program makes it, with one
// destination of that name when one is given; its small form.
QByteArray NewVault(const QString& home, const QString& destination)
{
    const QString path = home + QStringLiteral("/new.s3db");
    fuzz::RemoveDatabase(path);
    {
        TSqliteConnection db;
        db.Open(path);
        if (destination.isEmpty())
            UserSchema::CreateCurrent(db);
        else
            fuzz::VaultWithOne(db, destination);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    return Compact(path);
}

// The vault the backup target restores from an empty input (its template,
// a vault of the current layout with one destination), as it is and as a
// backup; and the vault of a new installation.
void TemplateSeeds(const QString& home)
{
    const QByteArray vault = NewVault(home, QStringLiteral("old vault"));
    Seed("fuzz_exchange_backup_restore", "template", 0, vault);
    Seed("fuzz_exchange_backup_restore", "template-backup", 1, Backup(home, vault, "template-backup"));
    Seed("fuzz_exchange_backup_restore", "new-vault", 0, NewVault(home, {}));
}

// The write-ahead log of a vault that the program is making (a new
// installation's, on pages of 512 bytes: until a checkpoint, every page
// of it is in the log), as the log itself and as the log made to hold;
// and a vault of the current layout, which the target puts into a log.
void LogSeeds(const QString& home)
{
    const QString path = home + QStringLiteral("/logged.s3db");
    fuzz::RemoveDatabase(path);
    {
        TSqliteConnection db;
        db.Open(path);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.Exec(QStringLiteral("PRAGMA page_size=512"));
        db.Exec(QStringLiteral("VACUUM"));
    }
    QByteArray log;
    {
        TSqliteConnection db;
        db.Open(path);
        db.Exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        UserSchema::CreateCurrent(db);
        log = ReadFile(path + QStringLiteral("-wal"));
    } // (the close folds the log into the file and removes it)
    if (log.size() < 32)
        return Fail(QStringLiteral("no write-ahead log was written"));
    Seed("fuzz_core_write_ahead_log", "log", 0, log);
    Seed("fuzz_core_write_ahead_log", "log-mended", 1, log);
    Seed("fuzz_core_write_ahead_log", "vault", 2, NewVault(home, QStringLiteral("in the log")));
}

void VaultSeeds(const QString& home)
{
    const QString vault = MakeVault(home);
    const QByteArray compact = Compact(vault);
    Seed("fuzz_exchange_sync_part", "vault", 1, compact);
    Seed("fuzz_exchange_backup_restore", "vault", 0, compact);

    // The part the saves write, as a part arrives.
    const QString parts = home + QStringLiteral("/parts");
    QDir().mkpath(parts);
    {
        TSqliteConnection db;
        db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
        const TSyncPartReport report = TSyncPartWriter(db, parts, [] { return 45810.75; }).Write();
        if (!report.Written())
            return Fail(QStringLiteral("no sync part was written"));
        const QString part =
            QFileInfo(report.FileName).isAbsolute() ? report.FileName : parts + QLatin1Char('/') + report.FileName;
        Seed("fuzz_exchange_sync_part", "part", 0, Compact(part));
    }

    // The daily backup of the vault (its small form).
    Seed("fuzz_exchange_backup_restore", "backup", 1, Backup(home, compact, "backup"));
    // (as the manual backup names it)
    const QString manual = home + QStringLiteral("/250601093005.s3db");
    QFile::remove(manual);
    QFile::copy(home + QStringLiteral("/20250601.s3db"), manual);
    gSendable << manual;

    // The destination archive of an export of the vault.
    TSqliteConnection db;
    db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
    const auto result =
        TDestinationExport(db, [] { return QDateTime(QDate(2025, 6, 1), QTime(9, 30)); }).Export({iemQMB, -1, 2, true});
    if (!result.Ok)
        return Fail(QStringLiteral("no destination archive was written: ") + result.Error);
    Seed("fuzz_exchange_destination_import", "archive", 1, ReadFile(result.Path));
    gSendable << result.Path;
}

void DestinationSeeds(const QString& home)
{
    const QString script = Script(QStringLiteral("https://www.mail.example.org/"), QStringLiteral("ann.lee"),
                                  QStringLiteral("k9#Lw2!pQ"), 0, 1, QStringLiteral("{5B2A9C1E-0F3D-4E77-9A61-2C8B7D4E1F03}"));
    Seed("fuzz_script_parser", "script", -1, script.toUtf8());
    Seed("fuzz_exchange_destination_import", "script", 0, script.toUtf8());
    const QString wrapped = home + QStringLiteral("/Mail.qid");
    QFile::remove(wrapped);
    if (!WriteDestinationFile(wrapped, QStringLiteral("Mail"), script, true))
        return Fail(QStringLiteral("no destination file was written"));
    Seed("fuzz_exchange_destination_import", "file", 1, ReadFile(wrapped));
    gSendable << wrapped;
    Seed("fuzz_exchange_destination_import", "plain", 1, EncodeDestinationFile(QStringLiteral("Mail"), script));

    // A partner archive as the content server has it: the destination file,
    // a picture and a message of the partner.
    const QString archive = home + QStringLiteral("/abc123.qma");
    QFile::remove(archive);
    TZip zip = TZip::CreateZipper();
    if (!zip.Open(archive, AppSettings::DestinationArchivePassword())
        || !zip.AddStream(QStringLiteral("Abc Shop.qid"), EncodeDestinationFile(QStringLiteral("Abc Shop"), script))
        || !zip.AddStream(QStringLiteral("qmilogo1.png"), PictureToPng(Face(32, QColor(0x30, 0x80, 0xc0))))
        || !zip.AddStream(QStringLiteral("qmmtext1.txt"), QByteArray("Welcome to Abc Shop\r\n")) || !zip.Close())
        return Fail(QStringLiteral("no partner archive was written"));
    Seed("fuzz_exchange_partner_files", "archive", 1, QByteArray(1, '\0') + ReadFile(archive));
    Seed("fuzz_exchange_partner_files", "first-file", 1,
         QByteArray(1, '\1') + EncodeDestinationFile(QStringLiteral("Abc Shop"), script));
    Seed("fuzz_exchange_destination_import", "partner-archive", 1, ReadFile(archive));
}

void DeviceSeeds(const QString& home)
{
    const TDeviceIdentity identity{QStringLiteral("ANN-LAPTOP"), QStringLiteral("3C:52:82:1A:9F:04")};
    Seed("fuzz_exchange_device_identity", "record", 0, DeviceIdentityFile::Encode(identity));
    Seed("fuzz_exchange_device_identity", "record-zipped", 1, DeviceIdentityFile::Encode(identity));
    const QString file = home + QStringLiteral("/ANN-LAPTOP.qdi");
    QFile::remove(file);
    if (!DeviceIdentityFile::Write(file, identity))
        return Fail(QStringLiteral("no device-identity file was written"));
    Seed("fuzz_exchange_device_identity", "file", 0, ReadFile(file));
    gSendable << file;
}

void PackSeeds(const QString& home)
{
    const QString pack = home + QStringLiteral("/pack.qmf");
    QFile::remove(pack);
    TFacePackWriter writer(TPackKind::pkFaces, QDateTime(QDate(2025, 6, 1), QTime(9, 30, 5)), pack);
    const bool written = writer.Open() && writer.Add(12, QStringLiteral("WMEY"), Face(71, QColor(0xe0, 0xb0, 0x90)))
        && writer.Add(13, QStringLiteral("BF-"), Face(120, QColor(0x70, 0x50, 0x40)))
        && writer.Add(14, QString(), Face(40, QColor(0xf0, 0xd0, 0xb0))) && writer.Close();
    if (!written)
        return Fail(QStringLiteral("no face pack was written"));
    Seed("fuzz_pictures_face_pack", "pack", 1, ReadFile(pack));
    gSendable << pack;
    TZip zip = TZip::CreateUnzipper();
    QByteArray index;
    if (!zip.Open(pack, AppSettings::FacePackPassword()) || !zip.ExtractToMemory(int(zip.FileList().size()) - 1, kMaxSeed, index))
        return Fail(QStringLiteral("the face pack's index cannot be read"));
    zip.Close();
    // The target puts the pictures a.jpg, " b.jpg" and c.jpg beside the index.
    Seed("fuzz_pictures_face_pack", "index", 0, index + "a.jpg \\ WME\r\nb.jpg \\ \r\nc.jpg \\ BF\r\nTAGS LIST:\r\n");
}

void ContentSeeds()
{
    QByteArray listing =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html><head><title>Index of /QMPartners/abc/123"
        "</title></head><body><h1>Index of /QMPartners/abc/123</h1><table><tr><th>Name</th><th>Last modified</th>"
        "<th>Size</th></tr>\n<tr><td><a href=\"../\">Parent Directory</a></td><td>&nbsp;</td><td align=\"right\">  - "
        "</td></tr>\n";
    for (const char* name : {"abc123.qma", "qmifull1.png", "qmilogo2.jpg", "qmitemp123125x.png", "qmmtext1.txt",
                             "qmmtemp010120x.txt", "R&amp;D notes.txt"})
        listing += QByteArray("<tr><td><a href=\"") + name + "\">" + name
            + "</a></td><td align=\"right\">14-Jan-2025 10:23  </td><td align=\"right\">2048</td></tr>\n";
    listing += "</table></body></html>\n";
    Seed("fuzz_exchange_partner_files", "listing", 0, listing);

    Seed("fuzz_exchange_partner_content", "picture", 1, PictureToPng(Face(64, QColor(0x30, 0x80, 0xc0)).scaled(96, 64)));
    Seed("fuzz_exchange_partner_content", "message", 1, QByteArray("\xef\xbb\xbfSpring offers\r\nfor members\r\n"));
    Seed("fuzz_exchange_partner_content", "rows", 0,
         "INSERT INTO SPLASHIMAGES (TYPE_USER, CODE, NAMEDATE, MESSAGE) VALUES (0, 'abc123', 'qmmtemp123125x.txt', "
         "'Until new year');\nUPDATE PARTNERS SET KIND = 0, IMG1_INDEX = 7 WHERE CODE = 'XYZ789';\n"
         "DELETE FROM SPLASHIMAGES WHERE TYPE_USER = 1;\nUPDATE OPTIONS SET CODE_IMG1_INDEX = 4;\n");
}

// A proxy between the program's relay client and a real relay, on
// 127.0.0.1, that keeps what each connection carried both ways.
class TRecorder {
public:
    struct TExchange {
        std::string Request; // as the client sent it
        std::string Reply;   // as the relay answered
    };

    explicit TRecorder(quint16 relayPort) : FRelayPort(relayPort)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(at);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || ::listen(FListen, 64) != 0
            || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            Fail(QStringLiteral("the recorder cannot listen"));
        FPort = ntohs(at.sin_port);
        FAccepting = std::thread([this] {
            for (int client; (client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                std::lock_guard<std::mutex> lock(FMutex);
                FServing.emplace_back([this, client] { Serve(client); });
            }
        });
    }
    ~TRecorder()
    {
        ::shutdown(FListen, SHUT_RDWR);
        FAccepting.join();
        for (std::thread& t : FServing)
            t.join();
        ::close(FListen);
    }
    TRecorder(const TRecorder&) = delete;
    TRecorder& operator=(const TRecorder&) = delete;

    quint16 Port() const { return FPort; }
    // The exchanges that have ended, in the order they ended.
    std::vector<TExchange> Exchanges()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FDone;
    }
    // The first ended exchange whose request starts so (and holds the
    // text, when one is given); empty when none.
    TExchange Find(const std::string& start, const std::string& holding = {})
    {
        for (const TExchange& e : Exchanges())
            if (e.Request.compare(0, start.size(), start) == 0 && e.Request.find(holding) != std::string::npos)
                return e;
        Fail(QStringLiteral("no request \"%1\" was recorded").arg(QString::fromStdString(start)));
        return {};
    }

private:
    void Serve(int client)
    {
        const int relay = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(FRelayPort);
        TExchange e;
        if (::connect(relay, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0) {
            // Bytes go on both ways until each side has ended.
            int from[2] = {client, relay};
            bool open[2] = {true, true};
            std::string* kept[2] = {&e.Request, &e.Reply};
            char buffer[64 * 1024];
            while (open[0] || open[1]) {
                pollfd p[2] = {{client, short(open[0] ? POLLIN : 0), 0}, {relay, short(open[1] ? POLLIN : 0), 0}};
                if (::poll(p, 2, 30000) <= 0)
                    break;
                for (int side = 0; side < 2; ++side) {
                    if (!open[side] || !(p[side].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::recv(from[side], buffer, sizeof(buffer), 0);
                    if (n <= 0) {
                        open[side] = false;
                        ::shutdown(from[1 - side], SHUT_WR);
                        continue;
                    }
                    kept[side]->append(buffer, size_t(n));
                    for (ssize_t sent = 0; sent < n;) {
                        const ssize_t w = ::send(from[1 - side], buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
                        if (w <= 0)
                            break;
                        sent += w;
                    }
                }
            }
        }
        ::close(relay);
        ::close(client);
        std::lock_guard<std::mutex> lock(FMutex);
        FDone.push_back(std::move(e));
    }

    quint16 FRelayPort;
    int FListen = -1;
    quint16 FPort = 0;
    std::thread FAccepting;
    std::mutex FMutex;
    std::vector<std::thread> FServing;
    std::vector<TExchange> FDone;
};

// Waits for the events of one transfer side: its key, and its end.
struct TSideEvents {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Key = false;
    bool Finished = false;
    void Attach(ITransferBackend& backend)
    {
        backend.SetCallback(tePreparingUpdatedKey, [this] { Set(Key); });
        for (const TTransferEvent e : {teFinishedSuccess, teFinishedCancel, teFinishedError})
            backend.SetCallback(e, [this] { Set(Finished); });
    }
    void Set(bool& flag)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        flag = true;
        Changed.notify_all();
    }
    bool WaitFor(bool& flag)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, std::chrono::seconds(60), [&] { return flag; });
    }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string BodyOf(const std::string& reply)
{
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

std::string JsonText(const std::string& body, const char* name)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value(QLatin1String(name)).toString().toStdString();
}

// Three bytes of a number, most significant first, as the reply target
// reads its numbers.
QByteArray Bytes3(quint64 n)
{
    return QByteArray(1, char(n >> 16)) + char(n >> 8) + char(n);
}

// What the program's transfer clients send to a real relay and what it
// answers, recorded between them: a file sent and received whole, and an
// offer its sender cancels. For the request target, the requests with the
// ids, the proof and the tokens of the offers it holds put in place of
// this transfer's (one after the other as a client makes them, and each
// alone); for the reply target, the relay's replies with the parameters
// of a stream.
void RelaySeeds(const QString& home)
{
    namespace R = fuzz::relay;
    TRelayOptions options;
    options.ApiKey = QString::fromStdString(R::kApiKey);
    TTransferRelay relay(options);
    if (!relay.Start(0))
        return Fail(QStringLiteral("no relay could be started"));
    TRecorder recorder(relay.Port());
    TRelayClientOptions client;
    client.Port = recorder.Port();

    // A file whose sealed bytes are as many as the target's offers hold.
    const QString source = home + QStringLiteral("/240101093005.qmf");
    {
        QFile file(source);
        const QByteArray bytes = QByteArray("PK\x03\x04").leftJustified(int(R::kOfferedBytes - TTransferCipher::TagBytes), '\0');
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return Fail(QStringLiteral("cannot write ") + source);
    }
    const QString inbox = home + QStringLiteral("/inbox");
    QDir(inbox).removeRecursively();
    QDir().mkpath(inbox);
    QString key;
    {
        TRelayTransferBackend sender(client), receiver(client);
        sender.Init(QString::fromStdString(R::kApiKey), home + QStringLiteral("/s.token"));
        receiver.Init(QString::fromStdString(R::kApiKey), home + QStringLiteral("/r.token"));
        TSideEvents sent, received;
        sent.Attach(sender);
        received.Attach(receiver);
        sender.Send(source);
        sender.Start();
        if (!sent.WaitFor(sent.Key))
            return Fail(QStringLiteral("the sender got no key"));
        key = sender.GetKey();
        receiver.Receive(key, inbox);
        receiver.Start();
        if (!received.WaitFor(received.Finished) || !sent.WaitFor(sent.Finished))
            return Fail(QStringLiteral("the transfer did not end"));
        receiver.Wait();
        sender.Wait();
        if (ReadFile(inbox + QStringLiteral("/240101093005.qmf")) != ReadFile(source))
            return Fail(QStringLiteral("the file did not arrive"));
    }
    // (the cancel of an offer nobody claims)
    std::string cancelled;
    {
        TRelayTransferBackend sender(client);
        sender.Init(QString::fromStdString(R::kApiKey), home + QStringLiteral("/s.token"));
        TSideEvents sent;
        sent.Attach(sender);
        sender.Send(source);
        sender.Start();
        if (!sent.WaitFor(sent.Key))
            return Fail(QStringLiteral("the second sender got no key"));
        cancelled = TTransferCipher(TransferKey::Parse(sender.GetKey())).RelayId();
        sender.Cancel();
    }

    TTransferCipher cipher(TransferKey::Parse(key));
    const std::string id = cipher.RelayId();
    const TRecorder::TExchange ping = recorder.Find("GET /ping ");
    const TRecorder::TExchange offer = recorder.Find("POST /offers ");
    const TRecorder::TExchange poll = recorder.Find("GET /offers/" + id + "/state?");
    const TRecorder::TExchange claim = recorder.Find("POST /offers/" + id + "/claim ");
    const TRecorder::TExchange upload = recorder.Find("PUT /offers/" + id + "/data ");
    const TRecorder::TExchange download = recorder.Find("GET /offers/" + id + "/data ");
    const TRecorder::TExchange cancel = recorder.Find("POST /offers/" + cancelled + "/cancel?");
    const std::string senderToken = JsonText(BodyOf(offer.Reply), "token");
    const std::string receiverToken = JsonText(BodyOf(claim.Reply), "token");
    // This transfer's values made the target's: the waiting offer's for
    // the sender's wait and the claim, the claimed one's for the bytes.
    auto waiting = [&](const std::string& request) {
        return QByteArray::fromStdString(Replaced(Replaced(Replaced(request, id, R::kWaitingId), cipher.ClaimProof(), R::kProof),
                                                  senderToken, R::kSenderToken));
    };
    auto claimed = [&](const std::string& request, const std::string& token, const std::string& asToken) {
        return QByteArray::fromStdString(Replaced(Replaced(request, id, R::kClaimedId), token, asToken));
    };
    const std::string cancelToken = JsonText(BodyOf(recorder.Find("POST /offers ", cancelled).Reply), "token");
    const QByteArray cancelOfWaiting =
        QByteArray::fromStdString(Replaced(Replaced(cancel.Request, cancelled, R::kWaitingId), cancelToken, R::kSenderToken));
    const char* target = "fuzz_platform_relay_request";
    Seed(target, "ping", -1, QByteArray::fromStdString(ping.Request));
    Seed(target, "offer", -1, QByteArray::fromStdString(offer.Request));
    Seed(target, "wait", -1, waiting(poll.Request));
    Seed(target, "claim", -1, waiting(claim.Request));
    Seed(target, "bytes", -1,
         claimed(download.Request, receiverToken, R::kReceiverToken) + claimed(upload.Request, senderToken, R::kSenderToken));
    Seed(target, "a-whole-transfer", -1,
         QByteArray::fromStdString(ping.Request + offer.Request) + waiting(poll.Request) + waiting(claim.Request)
             + claimed(download.Request, receiverToken, R::kReceiverToken)
             + claimed(upload.Request, senderToken, R::kSenderToken) + cancelOfWaiting);
    Seed(target, "cancel", -1, cancelOfWaiting);

    // The replies, each with a stream of a file of a size around the
    // chunks' (3 bytes), a pattern's seed and no change to it.
    const char* replies = "fuzz_platform_transfer_relay_replies";
    auto reply = [](int flags, const std::string& body, const QByteArray& rest) {
        return QByteArray(1, char(flags)) + char(body.size() >> 8) + char(body.size()) + QByteArray::fromStdString(body) + rest;
    };
    const QByteArray stream = Bytes3(2 * TTransferCipher::ChunkBytes + 300) + char(7) + char(0);
    Seed(replies, "claim", -1, reply(0, BodyOf(claim.Reply), stream));
    // (a description the sender sealed for the claim's size less 16 bytes:
    // the file of one chunk the claim's sealed size tells)
    Seed(replies, "claim-described", -1, reply(4 | 8, BodyOf(claim.Reply), QByteArray(1, char(TTransferCipher::TagBytes)) + stream));
    Seed(replies, "offer", -1, reply(0, BodyOf(offer.Reply), Bytes3(TTransferCipher::ChunkBytes) + char(1) + char(0)));
    Seed(replies, "state", -1, reply(0, BodyOf(poll.Reply), Bytes3(0) + char(2) + char(0)));
    // (the sealed bytes the sender uploaded, as the stream itself: sealed
    // under another key, so never a file)
    Seed(replies, "upload", -1, reply(1, BodyOf(claim.Reply), Bytes3(R::kOfferedBytes - TTransferCipher::TagBytes) + char(0)
                                                                 + QByteArray::fromStdString(BodyOf(upload.Request))));
}

// The sealed description of each file the program's writers made above,
// and of a destination's file named in letters beyond ASCII, by name and
// size (the size's low bit also asks for a free name beside it); and a
// description laid over with nothing (it opens) and with one bit changed
// (it does not).
void DescriptionSeeds(const QString& home)
{
    const char* target = "fuzz_platform_transfer_description";
    const QString accented = home + QStringLiteral("/Caf\u00e9 \u00dcber Stra\u00dfe.qid");
    QFile::remove(accented);
    if (WriteDestinationFile(accented, QStringLiteral("Caf\u00e9 \u00dcber Stra\u00dfe"), QStringLiteral("WEBURL=x"), true))
        gSendable << accented;
    int n = 0;
    for (const QString& path : gSendable) {
        const QFileInfo file(path);
        QByteArray size(8, '\0');
        qToBigEndian(quint64(file.size()), size.data());
        Seed(target, qPrintable(QStringLiteral("name-%1.%2").arg(++n).arg(file.suffix())), 0, size + file.fileName().toUtf8());
    }
    if (n < 6)
        Fail(QStringLiteral("too few files for the descriptions"));
    Seed(target, "unchanged", 1, QByteArray(int(TTransferCipher::DescriptionBytes), '\0'));
    Seed(target, "one-bit", 1, QByteArray(40, '\0') + char(1));
}

void RequestSeeds()
{
    const QByteArray body = "{\"RequestType\":\"get_login_from_id\",\"Browser\":\"chrome\",\"LoginID\":\"3\","
                            "\"Url\":\"https://www.mail.example.org/\",\"TabID\":\"17\"}";
    Seed("fuzz_bridge_request_body", "login", -1, body);
    Seed("fuzz_bridge_request_body", "new-script", -1,
         "{\"RequestType\":\"create-new-script\",\"Browser\":\"chrome\",\"SubmitUrl\":\"https://www.shop.example.net/"
         "login\",\"desc\":\"Shop\",\"username\":\"ann@example.org\",\"pwd\":\"k9#Lw2!pQ\",\"email\":\"\","
         "\"use_email_as_login\":false,\"is_edit\":0,\"unique_id\":\"\"}");
    Seed("fuzz_bridge_request_framing", "post", -1,
         "POST / HTTP/1.1\r\nHost: 127.0.0.1:19460\r\nOrigin: chrome-extension://abcdefghijklmnopabcdefghijklmnop\r\n"
         "Content-Type: application/json\r\nContent-Length: "
             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// The addresses the program asks (the content server's root, a partner's
// folder and file, the archives, their bracketed forms, the privacy page),
// and the hosts it puts together with a port (the mail server, the
// connectivity check), from the default settings.
void AddressSeeds()
{
    const QString root = ContentSettings::Root();
    const QString partners = root + QStringLiteral("QMPartners/");
    const QString file = TPartnerContentUrl(QStringLiteral("abc123"), QStringLiteral("qmifull1.png"), root).Url();
    const struct {
        const char* Name;
        QString Address;
    } addresses[] = {
        {"root", root},
        {"partners", partners},
        {"partners-bracketed", ConvertHostFromIPv4ToIpv6(partners)},
        {"partner-file", file},
        {"partner-file-bracketed", ConvertHostFromIPv4ToIpv6(file)},
        {"season", root + QStringLiteral("QMPartners/seasons/")},
        {"archive", root + QStringLiteral("QMA/ABC123.qma")},
        {"regional", root + QStringLiteral("QMB/")},
        {"privacy", ContentSettings::PrivacyPage()},
    };
    for (const auto& a : addresses)
        Seed("fuzz_platform_net_address", a.Name, 0, a.Address.toUtf8());
    const auto hostSeed = [](const char* name, const QString& host, int port) {
        Seed("fuzz_platform_net_address", name, 1, QByteArray(1, char(port >> 8)) + char(port & 0xff) + host.toUtf8());
    };
    hostSeed("mail-host", MakerSettings::SmtpHost(), MakerSettings::SmtpPort());
    hostSeed("connectivity-host", ContentSettings::ConnectivityHost(), ContentSettings::ConnectivityPort());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qm-fuzz-seeds <folder>\n");
        return 2;
    }
    gOut = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString home = fuzz::Home();
    try {
        TemplateSeeds(home);
        LogSeeds(home);
        VaultSeeds(home);
        DestinationSeeds(home);
        DeviceSeeds(home);
        PackSeeds(home);
        ContentSeeds();
        RequestSeeds();
        AddressSeeds();
        RelaySeeds(home);
        DescriptionSeeds(home);
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
    return gFailures == 0 ? 0 : 1;
}
