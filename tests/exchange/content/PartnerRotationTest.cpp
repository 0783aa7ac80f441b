/*
 * Checks how the lock screen's splash content rotates through the user database. Each test writes
 * PARTNERS and SPLASHIMAGES rows into a fresh SQLite file, pins the content code's notion of
 * today, then calls the rotation routines repeatedly and compares the sequence of picture kinds
 * returned. The test pictures are solid PNGs whose sizes stand for their role, so Kind can tell
 * them apart from the QImage alone. Rotation positions live in the PARTNERS index columns, so each
 * call sees the turns taken by the ones before it. A second fixture runs the rotation through
 * TPartnerContentService on a fully created data module, comparing a rotation begun on another
 * thread with one made directly.
 */
#include "PictureBytes.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/DailyBackup.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "exchange/content/PartnerContentReaders.h"
#include "core/services/PartnerContentService.h"
#include "exchange/content/PartnerContentService.h"
#include "exchange/content/PartnerRotation.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Only the width and height of these pictures matter to Kind below; the colour is passed through
// to SolidPng as a QRgb.
QByteArray Png(int w, int h, QRgb colour) { return SolidPng(w, h, QColor::fromRgba(colour)); }

// Gives each test an empty user database in the temporary home, created with the current schema,
// with a fixed day for the content code.
class PartnerRotationTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        Db.Open(Home.Root() + QStringLiteral("/user.s3db"));
        // The schema itself supplies a default splash row: later tests rotate through "default"
        // without adding one, and only reach the default file once SPLASHIMAGES is emptied.
        UserSchema::CreateCurrent(Db);
        // Date-dependent names in SPLASHIMAGES, such as the temporary pictures in the count test,
        // are judged against this fixed day, so results do not depend on when the tests run.
        SetPartnerContentToday([] { return QDate(2025, 6, 1); });
    }
    // The hook is handed an empty function again so the pinned day does not carry over into other
    // tests.
    void TearDown() override { SetPartnerContentToday({}); }

    // All three rotation indexes start at zero, so the partner's first turn shows its first
    // picture.
    void AddPartner(const QString& code, const QString& name = QString(), int kind = 0)
    {
        Db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                               "VALUES (:C, :T, 0, 0, 0, :K)"),
                {{QStringLiteral("C"), code}, {QStringLiteral("T"), name}, {QStringLiteral("K"), kind}});
    }
    qint64 AddRow(int typeUser, const QString& code, const QString& name, const QByteArray& img,
                  const QString& message = QString())
    {
        auto st = Db.Prepare(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE) "
                                            "VALUES (:IMG, :T, :C, :N, :M)"));
        // An empty byte array is stored as NULL rather than as an empty blob; the message-only
        // rows below rely on this.
        if (img.isEmpty())
            st.BindNull(QStringLiteral("IMG"));
        else
            st.BindBlob(QStringLiteral("IMG"), img);
        st.BindInt(QStringLiteral("T"), typeUser);
        st.BindText(QStringLiteral("C"), code);
        st.BindText(QStringLiteral("N"), name);
        st.BindText(QStringLiteral("M"), message);
        st.Execute();
        return Db.LastInsertRowId();
    }
    // One rotation as the lock screen makes it.
    TSplashContent Rotate(const QString& code = QString()) { return LoadAndRotateSplashImages(Db, code); }

    // Maps a picture to its role by size alone: 40×20 is the landscape partner picture A, 20×40
    // the portrait one B, 30×30 the user's own, a null image "none", and any other size is taken
    // as the built-in default picture.
    static QString Kind(const QImage& img)
    {
        if (img.isNull())
            return QStringLiteral("none");
        if (img.size() == QSize(40, 20))
            return QStringLiteral("A");
        if (img.size() == QSize(20, 40))
            return QStringLiteral("B");
        if (img.size() == QSize(30, 30))
            return QStringLiteral("own");
        return QStringLiteral("default");
    }

    TSqliteConnection Db;
};

} // namespace

// With the default row and one partner holding two pictures, the first picture alternates between
// default and partner, and the partner's own turns advance A, then B, then A. The thank-you
// picture is always A, because B is portrait.
TEST_F(PartnerRotationTest, DefaultAndOnePartnerTakeTurnsAndTheThankYouPictureIsTheLandscapeOne)
{
    AddPartner(QStringLiteral("abc123"), QStringLiteral("Acme"));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmifull1.png"), Png(40, 20, 0xFFFF0000));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmifull2.png"), Png(20, 40, 0xFF00FF00));
    QStringList firsts, thanks, names;
    for (int i = 0; i < 6; ++i) {
        const TSplashContent c = Rotate();
        firsts << Kind(c.SplashImage1);
        // SplashPresent2 false means no thank-you picture was loaded in this call, so the sequence
        // records "file" instead of a kind.
        thanks << (c.SplashPresent2 ? Kind(c.SplashImage2) : QStringLiteral("file"));
        names << c.PartnerNameText;
        EXPECT_TRUE(c.SplashPresent1);
    }
    EXPECT_EQ(firsts.join(QLatin1Char(',')), QStringLiteral("default,A,default,B,default,A"));
    EXPECT_EQ(thanks.join(QLatin1Char(',')), QStringLiteral("file,A,file,A,file,A"));
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral(",,,,,")); // named only when the thank-you picture was rotated
}

// A TYPE_USER 1 row with empty code and name adds the user's own picture to the cycle, so the
// first picture repeats every three calls.
TEST_F(PartnerRotationTest, OwnPicturesDefaultAndPartnerTakeTurnsInThatOrder)
{
    AddPartner(QStringLiteral("abc123"));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmifull1.png"), Png(40, 20, 0xFFFF0000));
    AddRow(1, QString(), QString(), Png(30, 30, 0xFF0000FF));
    QStringList firsts;
    for (int i = 0; i < 6; ++i)
        firsts << Kind(Rotate().SplashImage1);
    EXPECT_EQ(firsts.join(QLatin1Char(',')), QStringLiteral("own,default,A,own,default,A"));
}

// With only the schema's default row the start picture is present but the thank-you picture is not
// loaded, yet ThankyouPicture() still yields the default file's picture, compared here by size and
// one pixel. Once SPLASHIMAGES is emptied neither flag is set and both images fall back to the
// default file.
TEST_F(PartnerRotationTest, NoContentUsesTheDefaultRowThenTheDefaultFile)
{
    const QImage defaultFile = DefaultSplashPicture();
    ASSERT_FALSE(defaultFile.isNull());
    TSplashContent c = Rotate();
    EXPECT_TRUE(c.SplashPresent1);
    EXPECT_FALSE(c.SplashPresent2);
    // The start picture came from the vault: the default file for the
    // thank-you picture is left to the first showing after unlock.
    EXPECT_TRUE(c.SplashImage2.isNull());
    EXPECT_EQ(c.ThankyouPicture().size(), defaultFile.size());
    EXPECT_EQ(c.ThankyouPicture().pixel(0, 0), defaultFile.pixel(0, 0));
    Db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
    c = Rotate();
    EXPECT_FALSE(c.SplashPresent1);
    EXPECT_FALSE(c.SplashPresent2);
    ASSERT_FALSE(c.SplashImage1.isNull());
    ASSERT_FALSE(c.SplashImage2.isNull());
    // both stand-ins are the one decoding of the file
    EXPECT_EQ(c.SplashImage1.cacheKey(), c.SplashImage2.cacheKey());
    EXPECT_EQ(c.ThankyouPicture().cacheKey(), c.SplashImage2.cacheKey());
}

// The upper-case ABC123 row counts toward abc123, so codes match without regard to case. Of the
// three picture rows for that code, the expired temporary one is left out, giving two. The message
// row counts as a message, not an image.
TEST_F(PartnerRotationTest, CountsFollowTheLiveRulesAndCodesAreBound)
{
    AddPartner(QStringLiteral("abc123"));
    AddRow(0, QStringLiteral("ABC123"), QStringLiteral("qmifull1.png"), Png(40, 20, 1));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmitemp053125x.png"), Png(40, 20, 1)); // last day 31 May 2025
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmitemp060125x.png"), Png(40, 20, 1)); // today
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmmtext1.txt"), {}, QStringLiteral("hello"));
    AddRow(0, QStringLiteral("abc12_"), QStringLiteral("qmifull1.png"), Png(40, 20, 1));
    TPartnerCode partner(Db, QStringLiteral("abc123"));
    EXPECT_EQ(partner.CountImages(), 2);
    EXPECT_EQ(partner.CountMessages(), 1);
    EXPECT_EQ(partner.GetTextMessage(), QStringLiteral("hello"));
    // "_" and "%" are no patterns.
    TPartnerCode pattern(Db, QStringLiteral("abc1%"));
    EXPECT_EQ(pattern.CountImages(), 0);
    TPartnerCode underscore(Db, QStringLiteral("abc12_"));
    // If "_" matched any one character, the abc123 picture rows would be counted here too and the
    // result would be more than one.
    EXPECT_EQ(underscore.CountImages(), 1);
    // Only one row matches the DefaultPictures() filter; none of the partner rows added in this
    // test do.
    EXPECT_EQ(GetRecordsCountFromDB(Db, QStringLiteral("SPLASHIMAGES"), DefaultPictures()), 1);
}

// Stored indexes beyond the number of rows restart at zero, so IMG1_INDEX 7 still yields the only
// picture, B. B is portrait, so no thank-you picture comes back. A 2×1 image counts as landscape
// and a null image does not. Saving afterwards stores 1 in both image indexes.
TEST_F(PartnerRotationTest, PositionsPastTheCountRestartAtZeroAndAPortraitPartnerGivesNoThankYou)
{
    AddPartner(QStringLiteral("abc123"), QStringLiteral("Acme"));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmifull1.png"), Png(20, 40, 2));
    Db.Exec(QStringLiteral("UPDATE PARTNERS SET IMG1_INDEX = 7, IMG2_INDEX = 9, MSG_INDEX = 4 WHERE CODE = 'abc123'"));
    TPartnerCode partner(Db, QStringLiteral("abc123"));
    EXPECT_EQ(Kind(partner.GetFirstImage()), QStringLiteral("B"));
    EXPECT_TRUE(partner.GetThankyouImage().isNull());
    EXPECT_TRUE(TPartnerCode::IsBitmapLandscape(QImage(2, 1, QImage::Format_ARGB32)));
    EXPECT_FALSE(TPartnerCode::IsBitmapLandscape(QImage()));
    partner.SaveCurrentSettingsToDB();
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT IMG1_INDEX, IMG2_INDEX FROM PARTNERS WHERE CODE = 'abc123'")),
              QStringList{QStringLiteral("1|1")});
}

// TPartnerRotation restricted to "ABC123" draws its partner part from abc123 alone, ignoring
// xyz789's portrait picture, and takes the partner's name from its TXT column.
TEST_F(PartnerRotationTest, APartnerCodeRestrictsThePartnerPartAndNamesThePartnerOnItsThankYouPicture)
{
    AddPartner(QStringLiteral("abc123"), QStringLiteral("Acme"));
    AddPartner(QStringLiteral("xyz789"), QStringLiteral("Other"));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmifull1.png"), Png(40, 20, 3));
    AddRow(0, QStringLiteral("xyz789"), QStringLiteral("qmifull1.png"), Png(20, 40, 3));
    AddRow(0, QStringLiteral("abc123"), QStringLiteral("qmmtext1.txt"), {}, QStringLiteral("Thanks from Acme"));
    Db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE TYPE_USER = 3"));
    AddRow(1, QString(), QString(), Png(30, 30, 4)); // own picture first: the thank-you picture rotates on its own
    TPartnerRotation rotation(Db, QStringLiteral("ABC123"));
    EXPECT_EQ(Kind(rotation.GetFirstImage()), QStringLiteral("own"));
    EXPECT_EQ(Kind(rotation.GetThankyouImage()), QStringLiteral("A"));
    EXPECT_EQ(rotation.GetTextMessage(), QStringLiteral("Thanks from Acme"));
    EXPECT_EQ(rotation.GetName(), QStringLiteral("Acme"));
}

namespace {

// The content service on a running data module.
class PartnerContentServiceTest : public TTempHomeTest {
protected:
    // Builds a full TMainDM over a library written into the temporary home. The test body starts
    // only after WaitForBaseBackup returns; the fixed day is set once the module exists.
    void SetUp() override
    {
        Home.WriteLibrary();
        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate());
        WaitForBaseBackup();
        SetPartnerContentToday([] { return QDate(2025, 6, 1); });
    }
    // The date hook is cleared before the data module is destroyed.
    void TearDown() override
    {
        SetPartnerContentToday({});
        Dm.reset();
    }
    // Held by pointer so TearDown can destroy the module at a chosen point rather than at fixture
    // destruction.
    std::unique_ptr<TMainDM> Dm;
};

} // namespace

// The start begins the lock screen's rotation on a thread of its own while it
// builds the window: it gives what the UI thread's rotation gives, and
// moves the same rotation on.
TEST_F(PartnerContentServiceTest, ARotationBegunOnItsOwnThreadTakesTheSameTurns)
{
    TSqliteConnection& db = Dm->UserDB();
    // the partner's two pictures alone (no default row)
    db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
    db.Exec(QStringLiteral("DELETE FROM PARTNERS"));
    db.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                           "VALUES ('abc123', 'Acme', 0, 0, 0, 0)"));
    // Landscape row first, then portrait; no default row is left, so every turn is a partner turn.
    for (const QByteArray& png : {Png(40, 20, 0xFFFF0000), Png(20, 40, 0xFF00FF00)}) {
        auto st = db.Prepare(QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE) "
                                            "VALUES (:IMG, 0, 'abc123', 'qmifull.png', '')"));
        st.BindBlob(QStringLiteral("IMG"), png);
        st.Execute();
    }
    // Same size mapping as Kind in the first fixture, but the sizes are tested before the null
    // check.
    auto kind = [](const QImage& img) {
        return img.size() == QSize(40, 20) ? QStringLiteral("A")
            : img.size() == QSize(20, 40)  ? QStringLiteral("B")
            : img.isNull()                 ? QStringLiteral("none")
                                           : QStringLiteral("default");
    };
    TPartnerContentService service;
    QStringList firsts;
    // Even turns go through BeginLoadAndRotateSplashImages and wait on get(); odd turns call the
    // direct routine. The expected A,B,A,B shows both paths move one shared rotation on: with
    // separate positions, each path would start at A.
    for (int i = 0; i < 4; ++i) {
        const TSplashContent c = i % 2 == 0 ? service.BeginLoadAndRotateSplashImages(QString()).get()
                                            : service.LoadAndRotateSplashImages(QString());
        firsts << kind(c.SplashImage1);
    }
    EXPECT_EQ(firsts.join(QLatin1Char(',')), QStringLiteral("A,B,A,B"));
}
