// The start-up repair of row identities: every destination ends with one of
// its own, the same in its row and its script.
#include "RecordsFixture.h"
#include "SchemaEdit.h"
#include "core/model/GroupsManager.h"
#include "records/main/PathsList.h"
#include "records/main/UnickIdRepair.h"

namespace qm::test {
namespace {

class UnickIdRepairTest : public TRecordsTest {
protected:
    // A row stored with the identity column given and its script saying
    // scriptIdentity.
    int Put(const QString& name, const QVariant& column, const QString& scriptIdentity)
    {
        TDest d(name, 1, ++FPos, imDef, QStringLiteral("https://%1.example/").arg(name));
        d.UnickID = scriptIdentity;
        const int id = Add(d);
        Db().Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = :U WHERE ID = :ID"),
                  {{QStringLiteral("U"), column}, {QStringLiteral("ID"), id}});
        return id;
    }
    QString Column(int id)
    {
        return Db()
            .QueryValue(QStringLiteral("SELECT UNICKID FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }
    QString InScript(int id)
    {
        auto st = Db().Prepare(QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), id);
        if (!st.Next())
            return {};
        TScriptParser p;
        p.ParseOperationsText(DecryptStoredScript(st.Text(0), st.Text(1), int(st.Int(2))));
        return p.ServiceInfo()->GetUnickID();
    }

private:
    int FPos = 10;
};

TEST_F(UnickIdRepairTest, EveryDestinationEndsWithAnIdentityOfItsOwn)
{
    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    const int kept = Put(QStringLiteral("Bank"), QStringLiteral("U-BANK"), QStringLiteral("U-BANK"));
    // an older version gave the same identity to a second destination
    const int twin = Put(QStringLiteral("Bank1"), QStringLiteral("U-BANK"), QStringLiteral("U-BANK"));
    const int third = Put(QStringLiteral("Bank2"), QStringLiteral("U-BANK"), QStringLiteral("U-BANK"));
    // no identity in the row: the script's, unless another row holds it
    const int fromScript = Put(QStringLiteral("Mail"), QString(), QStringLiteral("U-MAIL"));
    const int scriptHeld = Put(QStringLiteral("Shop"), QVariant(), QStringLiteral("U-BANK"));
    const int none = Put(QStringLiteral("Chat"), QString(), QStringLiteral("AUTO"));
    const int fine = Put(QStringLiteral("News"), QStringLiteral("U-NEWS"), QStringLiteral("U-NEWS"));

    QList<int> failed;
    EXPECT_EQ(CheckEmptyUnickID(Db(), [&failed](int id, const QString&) { failed << id; }), 5);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(Column(kept), QStringLiteral("U-BANK")); // the first stored keeps it
    EXPECT_EQ(Column(fromScript), QStringLiteral("U-MAIL"));
    EXPECT_EQ(Column(fine), QStringLiteral("U-NEWS"));
    for (const int id : {twin, third, scriptHeld, none}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Column(id).size(), 32);
        EXPECT_NE(Column(id), QStringLiteral("U-BANK"));
    }
    for (const int id : {kept, twin, third, fromScript, scriptHeld, none, fine})
        EXPECT_EQ(InScript(id), Column(id)) << id;
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(DISTINCT UNICKID) FROM RECORDS")).toInt(), 7);
    // a second run finds nothing to do
    EXPECT_EQ(CheckEmptyUnickID(Db(), {}), 0);
}

// A restore of an older program could store an identity as a BLOB or a
// number; the program reads each as text, so the BLOB 'UID0' is the twin of
// the text 'UID0' though SQL tells them apart. The repair compares them as
// read: the first stored keeps the identity, as text; the later one gets a
// new one; afterwards the list's census finds nothing left to repair.
TEST_F(UnickIdRepairTest, IdentitiesAreComparedAsTheProgramReadsThem)
{
    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    const int text = Put(QStringLiteral("Bank"), QStringLiteral("UID0"), QStringLiteral("UID0"));
    const int blobTwin = Put(QStringLiteral("Bank1"), QByteArray("UID0"), QStringLiteral("UID0"));
    const int blobAlone = Put(QStringLiteral("Mail"), QByteArray("U-MAIL"), QStringLiteral("U-MAIL"));
    const int number = Put(QStringLiteral("Shop"), QVariant(), QStringLiteral("12"));
    const int numberTwin = Put(QStringLiteral("Shop1"), QStringLiteral("12"), QStringLiteral("12"));
    // a number in the text column, as only a changed schema lets one in
    EditSchema(Db(), "RECORDS", "UNICKID TEXT", "UNICKID INTEGER");
    Db().Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = 12 WHERE ID = :ID"), {{QStringLiteral("ID"), number}});
    EditSchema(Db(), "RECORDS", "UNICKID INTEGER", "UNICKID TEXT");
    ASSERT_EQ(Db().QueryValue(QStringLiteral("SELECT GROUP_CONCAT(typeof(UNICKID)) FROM (SELECT UNICKID FROM RECORDS "
                                             "ORDER BY ID)"))
                  .toString(),
              QStringLiteral("text,blob,blob,integer,text"));

    EXPECT_EQ(CheckEmptyUnickID(Db(), {}), 4);
    EXPECT_EQ(Column(text), QStringLiteral("UID0"));
    EXPECT_EQ(Column(blobAlone), QStringLiteral("U-MAIL"));
    EXPECT_EQ(Column(number), QStringLiteral("12"));
    for (const int id : {blobTwin, numberTwin}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Column(id).size(), 32);
        EXPECT_EQ(InScript(id), Column(id));
    }
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE typeof(UNICKID) = 'text'")).toInt(), 5);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(DISTINCT UNICKID) FROM RECORDS")).toInt(), 5);
    Model::GroupManager().LoadFromDB(Db());
    EXPECT_FALSE(
        TPathsList::ForGroup(Model::GroupManager(), Model::GroupManager().IndexOfId(1), Db()).IdentitiesMayNeedRepair());
    EXPECT_EQ(CheckEmptyUnickID(Db(), {}), 0);
}

// The main window skips the repair when the list's read of every row has
// seen nothing it could repair; it must never skip one that is needed.
TEST_F(UnickIdRepairTest, TheListsCensusNeverSkipsANeededRepair)
{
    const QVariant null;
    const struct {
        const char* what;
        QVariantList identities;
        bool mayNeedRepair;
    } cases[] = {
        {"each its own", {QStringLiteral("U-A"), QStringLiteral("U-B"), QStringLiteral("U-C")}, false},
        {"differing only in case or a space", {QStringLiteral("ab"), QStringLiteral("AB"), QStringLiteral("ab ")}, false},
        {"no rows", {}, false},
        {"a NULL", {QStringLiteral("U-A"), null}, true},
        {"an empty text", {QStringLiteral("U-A"), QString(QLatin1String(""))}, true},
        {"a duplicate", {QStringLiteral("U-A"), QStringLiteral("U-B"), QStringLiteral("U-A")}, true},
        {"a number, stored as text", {12, QStringLiteral("12")}, true},
        {"a blob", {QStringLiteral("U-A"), QByteArray("U-B")}, true},
    };
    Model::GroupManager().LoadFromDB(Db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        for (int i = 0; i < c.identities.size(); ++i)
            Put(QStringLiteral("D%1").arg(i), c.identities.at(i), QStringLiteral("S-%1").arg(i));
        const bool mayNeedRepair =
            TPathsList::ForGroup(Model::GroupManager(), Model::GroupManager().IndexOfId(1), Db()).IdentitiesMayNeedRepair();
        EXPECT_EQ(mayNeedRepair, c.mayNeedRepair);
        const int repaired = CheckEmptyUnickID(Db(), {});
        if (!mayNeedRepair) {
            EXPECT_EQ(repaired, 0);
        }
    }
}

// Among thousands of identities one twin is still seen, wherever it lies.
TEST_F(UnickIdRepairTest, TheListsCensusSeesATwinAmongThousands)
{
    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
    Db().Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
                             "INSERT INTO RECORDS (NAME, GROUPID, POS, ISDEFAULT, UNICKID) "
                             "SELECT 'D' || i, i % 10, i / 10 + 11, 0, 'U-' || i FROM n"));
    Model::GroupManager().LoadFromDB(Db());
    const auto mayNeedRepair = [this] {
        return TPathsList::ForGroup(Model::GroupManager(), Model::GroupManager().IndexOfId(1), Db())
            .IdentitiesMayNeedRepair();
    };
    EXPECT_FALSE(mayNeedRepair());
    for (const int at : {1, 1500, 2999}) {
        SCOPED_TRACE(at);
        const QVariantMap row{{QStringLiteral("NAME"), QStringLiteral("D%1").arg(at)}};
        Db().Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = 'U-0' WHERE NAME = :NAME"), row);
        EXPECT_TRUE(mayNeedRepair());
        Db().Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = 'U-' || SUBSTR(NAME, 2) WHERE NAME = :NAME"), row);
    }
    EXPECT_FALSE(mayNeedRepair());
}

} // namespace
} // namespace qm::test
