/*
 * Tests the endpoint's form-fill replies, get-user-reg-fields and get-user-info, each a JSON array
 * holding one object of named members. Before each test the fixture writes one OPTIONS row of
 * personal data. The tests then post requests and check member order with MemberNames and values
 * with FirstObject. Between requests they change OPTIONS, RECORDS or CARDS and check that the next
 * reply follows those rows.
 */
#include "EndpointFixture.h"

#include "core/DayNumber.h"
#include "records/cards/CardRows.h"

using namespace qm;
using namespace qm::test;

namespace {

// Only the destination test makes the main window, so the other tests also show that both requests
// are answered without one.
class FormFillTest : public TEndpointTest {
protected:
    void SetUp() override
    {
        TEndpointTest::SetUp();
        // The double quotes in LASTNAME check that the reply escapes them, and DOB starts NULL so
        // the date rows below set it themselves.
        Db().Exec(QStringLiteral(
            "UPDATE OPTIONS SET EMAIL1='a@x.org', EMAIL2='b@x.org', EMAIL3='c@x.org', EMAIL4='d@x.org', "
            "EMAIL5='e@x.org', FIRSTNAME='Ann', MINAME='Q', LASTNAME='Lee \"Jr\"', STREET='1 Road', CITY='Town', "
            "STATE='ST', ZIP='12345', MOBILE='555-1', WORK='555-2', HOME='555-3', GENDER='F', DOB=NULL"));
    }
    // Builds the body by hand. Url goes through JsonString, but LoginID is pasted in raw,
    // unquoted, so the caller controls its JSON form.
    THttpReply Info(const QString& loginId, const QString& url = QStringLiteral("https://www.example.org/x"))
    {
        QString body = QStringLiteral("{\"RequestType\":\"get-user-info\",\"Url\":%1").arg(JsonString(url));
        // A null loginId leaves LoginID out altogether. QString() takes this path, while "0" sends
        // LoginID 0.
        if (!loginId.isNull())
            body += QStringLiteral(",\"LoginID\":") + loginId;
        return Post(body + QLatin1Char('}'));
    }
};

// Both replies start with these eleven members, including email6 to email8, which SetUp gives no
// column.
const QStringList kPersonalHead = {"email1", "email2", "email3", "email4", "email5", "email6", "email7", "email8",
                                   "first_name", "mi_name", "last_name"};

} // namespace

TEST_F(FormFillTest, RegistrationFieldsInOrderWithTheDateOfBirth)
{
    const THttpReply r = Post(QStringLiteral("{\"RequestType\":\"get-user-reg-fields\"}"));
    ASSERT_EQ(r.Status, 200); // no main window needed
    // The count is 11 shared plus 15 registration names, which is the 26 that the object-size
    // check expects.
    EXPECT_EQ(MemberNames(r.Text),
              (kPersonalHead + QStringList{"street_name", "city_name", "zip_name", "street_name2", "gender_name",
                                           "dob_name", "timezone_name", "currency_name", "home_name", "cell_name",
                                           "fax_name", "state_name", "last_tell", "last_email", "last_faces"}));
    const QJsonObject o = FirstObject(r.Text);
    EXPECT_EQ(o.size(), 26);
    EXPECT_EQ(o.value("email4").toString(), QStringLiteral("d@x.org"));
    EXPECT_EQ(o.value("email5").toString(), QString()); // always empty
    EXPECT_EQ(o.value("last_name").toString(), QStringLiteral("Lee \"Jr\""));
    EXPECT_EQ(o.value("home_name").toString(), QStringLiteral("555-3"));
    EXPECT_EQ(o.value("cell_name").toString(), QStringLiteral("555-1"));
    // The phone columns map across: MOBILE gives cell_name, WORK gives fax_name and HOME gives
    // home_name.
    EXPECT_EQ(o.value("fax_name").toString(), QStringLiteral("555-2"));

    // Each row writes DOB and checks the date in both replies. NULL and day 0 give an empty text.
    // A time of 13:30 still gives only the date, so 2001-12-31 stays on its own day.
    const struct {
        QVariant Dob;
        QString Text;
    } dates[] = {
        {QVariant(), ""},
        {0.0, ""},
        {ToDayNumber(QDateTime(QDate(1984, 2, 29), QTime(0, 0))), "1984-02-29"},
        {ToDayNumber(QDateTime(QDate(2001, 12, 31), QTime(13, 30))), "2001-12-31"},
    };
    for (const auto& d : dates) {
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET DOB = :DOB"), {{QStringLiteral("DOB"), d.Dob}});
        const QJsonObject reg = FirstObject(Post(QStringLiteral("{\"RequestType\":\"get-user-reg-fields\"}")).Text);
        EXPECT_EQ(reg.value("dob_name").toString(), d.Text);
        EXPECT_EQ(FirstObject(Info("0").Text).value("dob").toString(), d.Text);
    }

    // With no OPTIONS row the request still succeeds, with status 200 and an empty body rather
    // than an empty array.
    Db().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    const THttpReply none = Post(QStringLiteral("{\"RequestType\":\"get-user-reg-fields\"}"));
    EXPECT_EQ(none.Status, 200);
    EXPECT_EQ(none.Text, QString());
}

TEST_F(FormFillTest, UserInfoMembersInOrder)
{
    const THttpReply r = Info("0");
    ASSERT_EQ(r.Status, 200); // answered without the main window too
    const QStringList names = MemberNames(r.Text);
    // The 93 members are 11 shared plus 22 named, then 12 cards of 5 fields each (60).
    ASSERT_EQ(names.size(), 93);
    QStringList expected = kPersonalHead + QStringList({"street", "city", "zip", "street_name2", "gender", "dob",
                                                       "timezone", "currency", "home_tell", "cell_tell", "fax_tell",
                                                       "state", "unique_id", "user_name", "pwd", "sname", "email",
                                                       "desc", "url", "notes", "faces", "tell"});
    for (int n = 1; n <= 12; ++n)
        for (const char* field : {"ccn", "cvs", "ctype", "name", "expdate"})
            expected << QStringLiteral("%1%2").arg(QLatin1String(field)).arg(n);
    EXPECT_EQ(names, expected);
    // The indices follow from that layout: dob is 11+5=16, unique_id is 11+12=23, and ccn1 is 33,
    // the first index after the 33 named members.
    EXPECT_EQ(names[16], QStringLiteral("dob"));
    EXPECT_EQ(names[23], QStringLiteral("unique_id"));
    EXPECT_EQ(names[33], QStringLiteral("ccn1"));
    EXPECT_EQ(names[92], QStringLiteral("expdate12"));
}

TEST_F(FormFillTest, TheDestinationMembersComeOnlyForAPageOfItsSite)
{
    MakeMainWindow();
    // Service mode im44 with 2 panels and 2 pics comes back as faces "Medium". The default service
    // of the second destination gives "None".
    const int id = AddDestination(
        "Example", 1,
        {{"SENDTEXT", "{TAB}"}, {"WEBURL", "https://login.example.org/", true, "Example login"},
         {"USERNAME", "ann"}, {"PASSWORD", "pw\"1"}},
        TService{im44, 2, 2}, 0, QStringLiteral("my notes"));
    const int other = AddDestination("Bank", 2, {{"WEBURL", "https://bank.com/"}, {"USERNAME", "kim"},
                                                 {"EMAILNAME", "kim@bank.com"}, {"PASSWORD", "bankpw"}});
    const QString idText = QString::number(id);

    const struct {
        QString LoginId;
        QString Url;
        // A row whose LoginID selects no destination of the page's site fills only url, with the
        // page's domain reduced to example.org or evil.com. An empty Url fills nothing.
        QString Expected; // user_name pwd sname email desc url notes faces, "|"-joined
    } cases[] = {
        {idText, "https://www.example.org/x", "ann|pw\"1|Example|{TAB}|Example login|https://login.example.org/|my notes|Medium"},
        {"0", "https://www.example.org/x", "|||||||"},
        {"9999", "https://www.example.org/x", "|||||example.org||"},
        {"abc", "https://www.example.org/x", "|||||example.org||"},                        // selects no row
        {QString::number(other), "https://www.example.org/x", "|||||example.org||"},       // another site's
        {idText, "https://example.org.evil.com/", "|||||evil.com||"},
        {idText, "", "|||||||"},
        {QString::number(other), "https://bank.com/", "kim|bankpw|Bank|kim@bank.com|Web shortcut|https://bank.com/||None"},
    };
    for (const auto& c : cases) {
        const THttpReply r = Info(c.LoginId, c.Url);
        ASSERT_EQ(r.Status, 200) << r.Text.toStdString();
        const QJsonObject o = FirstObject(r.Text);
        QStringList got;
        for (const char* m : {"user_name", "pwd", "sname", "email", "desc", "url", "notes", "faces"})
            got << o.value(QLatin1String(m)).toString();
        EXPECT_EQ(got.join(QLatin1Char('|')), c.Expected) << c.LoginId.toStdString() << " " << c.Url.toStdString();
        // The posted LoginID is echoed in unique_id even when it selects no row, and tell always
        // carries MOBILE.
        EXPECT_EQ(o.value("unique_id").toString(), c.LoginId);
        EXPECT_EQ(o.value("tell").toString(), QStringLiteral("555-1"));
    }

    // With LoginID left out entirely, the reply is an empty array.
    EXPECT_EQ(Info(QString()).Text, QStringLiteral("[]"));
    Db().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    // Deleting OPTIONS empties the body even for a valid destination, so the personal row decides
    // whether there is any answer.
    EXPECT_EQ(Info(idText).Text, QString());
}

TEST_F(FormFillTest, TheFirstTwelveCardsInListOrder)
{
    TCardRows cards(Db());
    // ExpDate is n%12+1 padded to two digits, so card 1 expires 02/29 and card 12 expires 01/29.
    const auto add = [&cards](int pos, int n) {
        TCardRecords card;
        card.Pos = pos;
        card.Issued = QStringLiteral("Bank %1").arg(n);
        card.No = QStringLiteral("4111 1111 1111 %1").arg(1000 + n);
        card.CVV = QString::number(100 + n);
        card.Brand = QStringLiteral("Visa \"%1\"").arg(n);
        card.CardName = QStringLiteral("Card %1").arg(n);
        card.ExpDate = QStringLiteral("%1/29").arg(n % 12 + 1, 2, 10, QLatin1Char('0'));
        cards.Insert(card, 45000);
    };
    const auto ccn = [this](int n) {
        return FirstObject(Info("0").Text).value(QStringLiteral("ccn%1").arg(n)).toString();
    };
    // The cards are inserted out of order to show that the list follows Pos and not insertion
    // order.
    add(2, 2);
    add(1, 1);
    QJsonObject o = FirstObject(Info("0").Text);
    // The spaces in the stored card number are gone in the reply.
    EXPECT_EQ(o.value("ccn1").toString(), QStringLiteral("4111111111111001")); // stored as digits
    EXPECT_EQ(o.value("cvs1").toString(), QStringLiteral("101"));
    EXPECT_EQ(o.value("ctype1").toString(), QStringLiteral("Visa \"1\""));
    EXPECT_EQ(o.value("name1").toString(), QStringLiteral("Card 1"));
    EXPECT_EQ(o.value("expdate1").toString(), QStringLiteral("02/29"));
    EXPECT_EQ(o.value("ccn2").toString(), QStringLiteral("4111111111111002"));
    for (int n = 3; n <= 12; ++n)
        for (const char* field : {"ccn", "cvs", "ctype", "name", "expdate"})
            EXPECT_EQ(o.value(QStringLiteral("%1%2").arg(QLatin1String(field)).arg(n)).toString(), QString());

    // Thirteen cards: the first twelve by position.
    for (int n = 3; n <= 13; ++n)
        add(n == 13 ? 20 : 16 - n, n); // card 13 last, cards 3..12 before it in reverse
    // The loop gives card n position 16-n and card 13 position 20. Sorted by position that is 1,
    // 2, then cards 12 down to 3 at positions 4 to 13, with card 13 at 20 falling outside the
    // twelve.
    EXPECT_EQ(ccn(1), QStringLiteral("4111111111111001"));
    EXPECT_EQ(ccn(2), QStringLiteral("4111111111111002"));
    EXPECT_EQ(ccn(3), QStringLiteral("4111111111111012")); // position 4
    EXPECT_EQ(ccn(12), QStringLiteral("4111111111111003")); // position 13
    o = FirstObject(Info("0").Text);
    QStringList numbers;
    for (int n = 1; n <= 12; ++n)
        numbers << o.value(QStringLiteral("ccn%1").arg(n)).toString();
    EXPECT_FALSE(numbers.contains(QStringLiteral("4111111111111013")));
    // Even with a thirteenth card the member count stays at the fixed 93.
    EXPECT_EQ(MemberNames(Info("0").Text).size(), 93);
}

// A form gets the card's own label as its name; the card list has no field
// for the label, so a card saved there gives the name on the card instead.
TEST_F(FormFillTest, TheCardsNameIsItsLabelElseTheNameOnTheCard)
{
    const struct {
        const char* Label;
        const char* NameOnCard;
        const char* Sent;
    } cases[] = {
        {"", "ANN Q LEE", "ANN Q LEE"},
        {"Travel card", "ANN Q LEE", "Travel card"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sent);
        // Clearing CARDS leaves exactly one card, so name1 always belongs to the card this case
        // just inserted.
        Db().Exec(QStringLiteral("DELETE FROM CARDS"));
        TCardRecords card;
        card.Issued = QStringLiteral("Bank");
        card.CardName = QString::fromUtf8(c.Label);
        card.Name = QString::fromUtf8(c.NameOnCard);
        TCardRows(Db()).Insert(card, 45000);
        EXPECT_EQ(FirstObject(Info("0").Text).value("name1").toString(), QString::fromUtf8(c.Sent));
    }
}
