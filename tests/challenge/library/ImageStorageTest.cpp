/*
 * Tests how TImageObject stores, reads and deletes its USERIMAGE row and its USERIMAGELINKS rows,
 * checking the database directly by SQL after each call. Rows are set up either through StoreToDB
 * or through the fixture's direct insert, and failures are forced by dropping USERIMAGE. The rules
 * covered are which kinds get stored, what an update keeps, how errors surface and when the bitmap
 * gets loaded.
 */
#include "LibraryFixture.h"
#include "challenge/library/LibraryManager.h"
#include "core/ErrorReporter.h"

using namespace qm;

class ImageStorageTest : public test::LibraryFixture {};

TEST_F(ImageStorageTest, StoreInsertsThenUpdatesWithOrWithoutDate)
{
    TImageObject face;
    face.SetAType(iotUser);
    face.SetImageTag(QStringLiteral("WMEN"));
    face.SetAName(QStringLiteral("Anna"));
    face.SetImage(Solid(Qt::red));
    // A first store inserts: the object gets a positive ID and a 32-character UNICKID, and iotUser
    // is kept as IMGTYPE 0.
    ASSERT_TRUE(face.StoreToDB(false));
    ASSERT_GT(face.ID(), 0);

    auto row = DM.UserDB().Prepare(
        QStringLiteral("SELECT IMGTYPE, IMAGETAG, ANAME, UNICKID, IMG, DATECREATED FROM USERIMAGE WHERE ID = :ID"));
    row.BindInt(QStringLiteral("ID"), face.ID());
    ASSERT_TRUE(row.Next());
    EXPECT_EQ(row.Int(0), 0);
    EXPECT_EQ(row.Text(1), QStringLiteral("WMEN"));
    EXPECT_EQ(row.Text(2), QStringLiteral("Anna"));
    EXPECT_EQ(row.Text(3).size(), 32);
    EXPECT_EQ(row.Text(3), face.UnickID());
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(row.Blob(4), "PNG"));
    EXPECT_EQ(QColor(stored.pixel(5, 5)), QColor(Qt::red));
    // A fresh store writes the current date, which is above 40000 here.
    EXPECT_GT(row.Double(5), 40000.0);

    // an update keeps the row identity; with noDate the stored date stays
    const QVariantMap id{{QStringLiteral("ID"), face.ID()}};
    // The date is set to a known value so the noDate store can be seen to keep it.
    DM.UserDB().Exec(QStringLiteral("UPDATE USERIMAGE SET DATECREATED = 100.5 WHERE ID = :ID"), id);
    // iotCustom is stored as IMGTYPE 1, as the check below shows.
    face.SetAType(iotCustom);
    face.SetImageTag(QStringLiteral("BFSY"));
    ASSERT_TRUE(face.StoreToDB(true));
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT DATECREATED FROM USERIMAGE WHERE ID = :ID"), id).toDouble(), 100.5);
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT IMGTYPE FROM USERIMAGE WHERE ID = :ID"), id).toInt(), 1);
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT UNICKID FROM USERIMAGE WHERE ID = :ID"), id).toString(),
              face.UnickID());
    // A store without noDate writes a new date over 100.5, and both updates leave a single row.
    ASSERT_TRUE(face.StoreToDB(false));
    EXPECT_GT(DM.UserDB().QueryValue(QStringLiteral("SELECT DATECREATED FROM USERIMAGE WHERE ID = :ID"), id).toDouble(), 40000.0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 1);
}

TEST_F(ImageStorageTest, LibraryPicturesAndPlaceholdersAreNeverStored)
{
    // Both kinds report success without writing: the ID stays -1, and there is no row to delete.
    for (TImageObjectType kind : {iotMain, iotEmpty}) {
        TImageObject p;
        p.SetAType(kind);
        p.SetImage(Solid(Qt::blue));
        EXPECT_TRUE(p.StoreToDB(false));
        EXPECT_EQ(p.ID(), -1);
        EXPECT_FALSE(p.DeleteFromDB());
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 0);
}

TEST_F(ImageStorageTest, FailedInsertIsShownAndLeavesThePictureUnstored)
{
    QString shown;
    // The sink captures the message instead of showing it, and is cleared at the end so it does
    // not outlive this test.
    SetErrorMessageSink([&](const QString& text) { shown = text; });
    DM.UserDB().Exec(QStringLiteral("DROP TABLE USERIMAGE"));
    TImageObject face;
    face.SetAType(iotUser);
    face.SetImage(Solid(Qt::red));
    // With the table gone, the insert fails, the ID stays -1 and the shown message names
    // USERIMAGE.
    EXPECT_FALSE(face.StoreToDB(false));
    EXPECT_EQ(face.ID(), -1);
    EXPECT_TRUE(shown.contains(QStringLiteral("USERIMAGE"))) << shown.toStdString();
    SetErrorMessageSink({});
}

TEST_F(ImageStorageTest, DeleteTakesEveryLinkNamingThePicture)
{
    const int a = InsertUserImage(0, 1), b = InsertUserImage(0, 2), c = InsertUserImage(1, 3);
    TImageObject pa, pb, pc;
    // IDs and kinds are set by hand so the objects match the rows inserted directly.
    for (auto [p, id, kind] : {std::tuple{&pa, a, iotUser}, {&pb, b, iotUser}, {&pc, c, iotCustom}}) {
        p->SetID(id);
        p->SetAType(kind);
    }
    EXPECT_TRUE(pa.AddRejectedID(b));
    EXPECT_TRUE(pa.AddRejectedID(b)); // once only
    EXPECT_TRUE(pb.AddRejectedID(c));
    EXPECT_TRUE(pc.AddRejectedID(a));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGELINKS")), 3);
    EXPECT_TRUE(pa.IsRejectedID(b));
    EXPECT_FALSE(pb.IsRejectedID(a)); // a decision has a direction

    // Deleting b removes its row and both links that name it, a to b and b to c, which leaves only
    // c to a.
    ASSERT_TRUE(pb.DeleteFromDB());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGELINKS")), 1);
    EXPECT_TRUE(pc.IsRejectedID(a));

    EXPECT_TRUE(pc.RemoveRejectedID(a));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGELINKS")), 0);
}

TEST_F(ImageStorageTest, GetImageReadsTheRowOnce)
{
    // Image() gives only what is already loaded, so it is null before the first GetImage, which
    // reads the green PNG from the row.
    const int id = InsertUserImage(1, 5, {}, {}, false, Qt::green);
    TImageObject p;
    p.SetID(id);
    p.SetAType(iotCustom);
    EXPECT_TRUE(p.Image().isNull());
    EXPECT_EQ(QColor(p.GetImage().pixel(1, 1)), QColor(Qt::green));

    TImageObject missing;
    missing.SetID(9999);
    missing.SetAType(iotUser);
    EXPECT_TRUE(missing.GetImage().isNull()); // no row: nothing loaded, no error

    // A missing table is an error and throws, unlike a missing row.
    DM.UserDB().Exec(QStringLiteral("DROP TABLE USERIMAGE"));
    TImageObject broken;
    broken.SetID(id);
    broken.SetAType(iotUser);
    EXPECT_ANY_THROW(broken.GetImage());
}

TEST_F(ImageStorageTest, AStoreOfAPictureListedWithoutItsBitmapKeepsThePicture)
{
    // Makes two personal rows: one with a readable dark green PNG, and one whose IMG is replaced
    // by the unreadable bytes 00FF.
    const int id = InsertUserImage(0, 45000, QStringLiteral("W---"), QString(), false, Qt::darkGreen);
    const int broken = InsertUserImage(0, 45001);
    DM.UserDB().Exec(QStringLiteral("UPDATE USERIMAGE SET IMG = X'00FF' WHERE ID = :ID"), {{QStringLiteral("ID"), broken}});
    const QByteArray brokenBytes = DM.UserDB()
                                       .QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"),
                                                   {{QStringLiteral("ID"), broken}})
                                       .toByteArray();
    Model::LibraryManager().LoadPersonalAndCommunityFromDB(); // no bitmaps
    // Each picture is stored with noDate while its bitmap is still unloaded, and its stored bytes
    // must survive that.
    for (int index : {0, 1}) {
        TImageObject* picture = Model::LibraryManager().GetPersonalByIndex(index);
        ASSERT_TRUE(picture->Image().isNull());
        picture->SetImageTag(QStringLiteral("BM--"));
        EXPECT_TRUE(picture->StoreToDB(true));
    }
    QImage stored;
    stored.loadFromData(DM.UserDB()
                            .QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
                            .toByteArray());
    EXPECT_EQ(stored.pixelColor(120, 120), QColor(Qt::darkGreen));
    // a picture that cannot be read keeps its bytes
    EXPECT_EQ(DM.UserDB()
                  .QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"), {{QStringLiteral("ID"), broken}})
                  .toByteArray(),
              brokenBytes);
    // Both stores still write the new tag.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE ImageTag = 'BM--'")), 2);
}
