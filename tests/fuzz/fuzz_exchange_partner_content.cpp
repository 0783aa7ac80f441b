// Reads arbitrary input as partner content: as a file the content server
// sent (first byte odd), stored as the refresh stores it (a picture when it
// decodes, a message as its text) and read back; or as the lock-screen
// pictures, messages and partners of a vault (the input run as SQL on a
// vault that holds some of each, or the bytes as a database file). Then
// the rotation chooses the lock screen's pictures, message and partner
// name, for all partners and for one. Nothing crashes; a picture comes out
// decoded within the picture limits; what was stored reads back as stored.
#include "FuzzSupport.h"
#include "challenge/library/ImageObject.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqliteStatement.h"
#include "core/db/UserSchema.h"
#include "core/images/ImageDecode.h"
#include "exchange/content/PartnerContentReaders.h"
#include "exchange/content/PartnerContentUrl.h"
#include "exchange/content/PartnerRotation.h"
#include "exchange/files/TextFromFile.h"

#include <QBuffer>
#include <QImage>
#include <cstdlib>

namespace {

using namespace qm;

QByteArray Png(int w, int h, Qt::GlobalColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return PictureToPng(image);
}

void AddPicture(TSqliteConnection& db, const QByteArray& bytes, const QString& code, const QString& name, int type)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    AddRecordToSplashImageTableDB(db, &stream, QString(), code, name, type);
}

// A vault with the user's own cover, the default picture, season and
// partner pictures (permanent, current and expired), messages, and two
// partners, one of them shown at start (KIND 0).
void PrepareVault(TSqliteConnection& db)
{
    UserSchema::CreateCurrent(db);
    const QByteArray portrait = Png(6, 9, Qt::darkCyan);
    const QByteArray landscape = Png(9, 6, Qt::darkRed);
    AddPicture(db, portrait, QString(), QStringLiteral("own"), 1);
    AddPicture(db, landscape, QString(), QStringLiteral("def"), 3);
    AddPicture(db, landscape, QStringLiteral("season"), QStringLiteral("qmifull1.png"), 0);
    AddPicture(db, portrait, QStringLiteral("abc123"), QStringLiteral("qmifull1.png"), 0);
    AddPicture(db, landscape, QStringLiteral("abc123"), QStringLiteral("qmilogo1.png"), 0);
    AddPicture(db, landscape, QStringLiteral("abc123"), QStringLiteral("qmitemp123125x.png"), 0);
    AddPicture(db, landscape, QStringLiteral("abc123"), QStringLiteral("qmitemp010120x.png"), 0);
    AddRecordToSplashImageTableDB(db, nullptr, QStringLiteral("Welcome back\r\n"), QStringLiteral("abc123"),
                                  QStringLiteral("qmmtext1.txt"), 0);
    AddRecordToSplashImageTableDB(db, nullptr, QStringLiteral("Until the end of May\r\n"), QStringLiteral("xyz789"),
                                  QStringLiteral("qmmtemp053125x.txt"), 0);
    db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) VALUES "
                           "('abc123', 'Abc Shop', 1, 0, 0, 0), ('XYZ789', 'Xyz Bank', 0, 5, -1, 1)"));
    db.Exec(QStringLiteral("UPDATE OPTIONS SET CODE_IMG1_INDEX = 2, CODE_IMG2_INDEX = 4"));
}

void CheckPicture(const QImage& picture)
{
    if (!picture.isNull() && !ImageDecode::IsWithinLimits(picture.size()))
        std::abort();
}

// A file of the content server stored as the refresh stores it, under the
// name it would have: the picture when it decodes, and the text as a
// message. Each reads back as it was stored.
void StoreDownloaded(TSqliteConnection& db, const QByteArray& bytes)
{
    db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE CODE = 'def456'"));
    const ImageDecode::TResult picture = ImageDecode::Decode(bytes);
    if (picture.Ok() && TPartnerContentUrl(QStringLiteral("def456"), QStringLiteral("qmifull1.png"), QString()).IsImage())
        AddPicture(db, bytes, QStringLiteral("def456"), QStringLiteral("qmifull1.png"), 0);
    const QString text = TextFromBytes(bytes.left(64 * 1024));
    AddRecordToSplashImageTableDB(db, nullptr, text, QStringLiteral("def456"), QStringLiteral("qmmtext1.txt"), 0);

    TPartnerContentFunctor message(TPartnerContentFunctorType::pcftText);
    ExtractPartnerContentFromDB(db, QStringLiteral("SPLASHIMAGES"), QStringLiteral("MESSAGE"),
                                LiveMessagesOf(QStringLiteral("DEF456")), 0, message);
    // (a text with halves of surrogate pairs reads back as SQLite mends it)
    if (text.isValidUtf16() && message.Text() != text)
        std::abort();
    const int pictures =
        GetRecordsCountFromDB(db, QStringLiteral("SPLASHIMAGES"), LivePicturesOf(QStringLiteral("def456")));
    if (pictures != (picture.Ok() ? 1 : 0))
        std::abort();
    if (pictures == 1) {
        TPartnerContentFunctor stored(TPartnerContentFunctorType::pcftBitmap);
        ExtractPartnerContentFromDB(db, QStringLiteral("SPLASHIMAGES"), QStringLiteral("IMG"),
                                    LivePicturesOf(QStringLiteral("def456")), 0, stored);
        if (stored.Bitmap().size() != picture.Image.size())
            std::abort();
    }
    db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) VALUES "
                           "('def456', 'Def', 0, 0, 0, 0)"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    const QString home = fuzz::Home();
    // One day for every run: which temporary items are current does not
    // change with the clock.
    static const bool clockSet = [] {
        SetPartnerContentToday([] { return QDate(2025, 6, 1); });
        TPartnerContentUrl::SetClock([] { return QDateTime(QDate(2025, 6, 1), QTime(12, 0)); });
        return true;
    }();
    (void)clockSet;
    static const QString vaultTemplate = fuzz::Template(QStringLiteral("partner-vault-template.s3db"), PrepareVault);
    const QString vault = home + QStringLiteral("/partner-vault.s3db");
    const bool downloaded = size > 0 && data[0] % 2 == 1;
    const QByteArray rest(reinterpret_cast<const char*>(data) + (size > 0), qsizetype(size - (size > 0)));
    if (downloaded) {
        fuzz::RemoveDatabase(vault);
        QFile::copy(vaultTemplate, vault);
    } else {
        fuzz::MakeDatabase(vault, data + (size > 0), size - (size > 0), vaultTemplate);
    }

    TSqliteConnection db;
    try {
        db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
    } catch (const std::exception&) {
        return 0; // not a database the program opens
    }
    if (downloaded)
        StoreDownloaded(db, rest);

    // The rotation as the lock screen and a partner's destination run it;
    // a database that is not the program's fails with a logged error.
    for (const QString& partner : {QString(), QStringLiteral("ABC123"), QStringLiteral("def456")}) {
        const TSplashContent shown = LoadAndRotateSplashImages(db, partner);
        CheckPicture(shown.SplashImage1);
        CheckPicture(shown.SplashImage2);
    }
    // The readers alone, past the last row and before the first.
    try {
        for (const QString& code : {QStringLiteral("abc123"), QStringLiteral("season"), QStringLiteral("xyz789")}) {
            const int count = GetRecordsCountFromDB(db, QStringLiteral("SPLASHIMAGES"), LivePicturesOf(code));
            for (int index : {-1, 0, count - 1, count}) {
                TPartnerContentFunctor picture(TPartnerContentFunctorType::pcftBitmap);
                ExtractPartnerContentFromDB(db, QStringLiteral("SPLASHIMAGES"), QStringLiteral("IMG"),
                                            LivePicturesOf(code), index, picture);
                CheckPicture(picture.Bitmap());
                TPartnerContentFunctor text(TPartnerContentFunctorType::pcftText);
                ExtractPartnerContentFromDB(db, QStringLiteral("SPLASHIMAGES"), QStringLiteral("MESSAGE"),
                                            LiveMessagesOf(code), index, text);
            }
        }
    } catch (const std::exception&) {
        if (downloaded)
            std::abort(); // the program's own vault reads without error
    }
    return 0;
}
