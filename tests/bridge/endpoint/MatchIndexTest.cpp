/*
 * Tests the match index, which builds a shared, read-only list of destination matches from the
 * vault and hands back the same list until the stored records change. AddDestination and direct
 * SQL writes change the vault, and Index.Current() is asked again after each change. ScriptsRead
 * counts the scripts read so far, which lets the second test check that a rebuild reads only the
 * scripts whose stored columns changed. Summary flattens each match into one string so whole lists
 * can be compared. A list already handed out keeps its content after a rebuild.
 */
#include "EndpointFixture.h"

#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

class MatchIndexTest : public TEndpointTest {};

// Each match becomes "order:name:first site:first login:second site". An unreadable match shows
// "unreadable" in the site slot, and its login and second site come out empty, as in
// "0:A:unreadable::".
QStringList Summary(const TDestinationMatches& matches)
{
    QStringList out;
    for (const TDestinationMatch& d : matches.List())
        out << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(d.Order)
                   .arg(d.Name, d.Readable ? d.FirstSite : QStringLiteral("unreadable"), d.FirstLogin, d.SecondSite);
    return out;
}

} // namespace

TEST_F(MatchIndexTest, TheUiThreadSeesItsOwnSavesAndADamagedScriptMatchesNothing)
{
    // B is added first with stored order 2 and A second with order 1, yet A leads the list. So the
    // list follows the stored order, and Order in the summary is the position 0, 1 rather than the
    // stored 1, 2.
    AddDestination("B", 2, {{"WEBURL", "https://b.example.org/"}, {"USERNAME", "bee"}});
    // A has two WEBURL steps and an EMAILNAME. The summary shows a.net as the first site, the
    // e-mail as the first login and second.org as the second site, and B's b.example.org is
    // reduced to example.org.
    const int a = AddDestination("A", 1, {{"WEBURL", "https://a.net/"}, {"EMAILNAME", "a@a.net"},
                                          {"WEBURL", "https://second.org/"}});
    auto list = Index.Current();
    EXPECT_EQ(Summary(*list), QStringList({"0:A:a.net:a@a.net:second.org", "1:B:example.org:bee:"}));
    // Pointer equality: with no write in between, Current returns the very same list rather than a
    // rebuilt one.
    EXPECT_EQ(Index.Current(), list); // unchanged vault: the same list
    const auto names = [](const std::vector<const TDestinationMatch*>& on) {
        QStringList out;
        for (const TDestinationMatch* d : on)
            out << d->Name;
        return out;
    };
    EXPECT_EQ(names(list->OnSite(QStringLiteral("second.org"))), QStringList({"A"}));
    EXPECT_EQ(names(list->OnSite(QStringLiteral("example.org"))), QStringList({"B"}));
    // An empty site matches no entry, not every entry.
    EXPECT_EQ(names(list->OnSite(QString())), QStringList());

    // The UI thread's own connection writes; the index, asked on the UI
    // thread, watches through a connection of its own and sees it.
    Damage(Db(), a);
    const auto after = Index.Current();
    EXPECT_NE(after, list);
    EXPECT_EQ(Summary(*after), QStringList({"0:A:unreadable::", "1:B:example.org:bee:"}));
    // A match that cannot be read matches no site, not even an empty address.
    EXPECT_EQ(MatchSite(after->List().at(0), TAddressSite()), TSiteMatch::smNone);
    EXPECT_TRUE(after->OnSite(QStringLiteral("second.org")).empty()); // unreadable: on no site
    // The list taken before the damage still answers as it did.
    EXPECT_EQ(names(list->OnSite(QStringLiteral("second.org"))), QStringList({"A"})); // handed out: unchanged

    // Another thread asks through its own watcher and gets the same content.
    std::shared_ptr<const TDestinationMatches> fromThread;
    // The join comes before fromThread is read, so the assignment is complete. Contents are
    // compared rather than pointers.
    std::thread([&] { fromThread = Index.Current(); }).join();
    EXPECT_EQ(Summary(*fromThread), Summary(*after));
}

TEST_F(MatchIndexTest, ARebuildReadsOnlyTheScriptsWhoseStoredColumnsChangedAndTakesNamesAndOrderAfresh)
{
    const int a = AddDestination("A", 1, {{"WEBURL", "https://a.net/"}, {"USERNAME", "ann"}});
    const int b = AddDestination("B", 2, {{"WEBURL", "https://b.org/"}, {"USERNAME", "bob"}});
    const int c = AddDestination("C", 3, {{"WEBURL", "https://c.com/"}, {"USERNAME", "cy"}});
    EXPECT_EQ(Summary(*Index.Current()), QStringList({"0:A:a.net:ann:", "1:B:b.org:bob:", "2:C:c.com:cy:"}));
    // The first build reads each of the three scripts once.
    EXPECT_EQ(Index.ScriptsRead(), 3);

    const auto set = [this](const QString& sql, const QVariantMap& values) { Db().Exec(sql, values); };
    const QString clearEorg = ScriptOfSteps({{"WEBURL", "https://e.org/"}, {"USERNAME", "eve"}});
    // Each step works on the vault the previous steps left, so their order matters. The rename
    // reads no script, because name and position are taken afresh from their columns. Making
    // COMMANDTEXT unreadable keeps A at a.net because COMMANDTEXT2 is still read. Clear text in
    // COMMANDTEXT2 while CT2ENCRYPTED still says encrypted makes A unreadable. Changing the flag
    // alone counts as a change and reads e.org. Writing OPTIONS gives a new list but reads no
    // script.
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList expected;
        int read; // scripts read again
    } steps[] = {
        {"renamed and moved first, script untouched",
         [&] { set(QStringLiteral("UPDATE RECORDS SET NAME = 'Z', POS = 0 WHERE ID = :ID"), {{"ID", b}}); },
         {"0:Z:b.org:bob:", "1:A:a.net:ann:", "2:C:c.com:cy:"}, 0},
        {"a script saved anew",
         [&] { WriteScriptToDB(Db(), c, ScriptOfSteps({{"WEBURL", "https://d.org/"}, {"USERNAME", "dee"}})); },
         {"0:Z:b.org:bob:", "1:A:a.net:ann:", "2:C:d.org:dee:"}, 1},
        {"the first copy unreadable, the second still there",
         [&] {
             set(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT WHERE ID = :ID"),
                 {{"CT", EncryptText(QString(300, QLatin1Char('x')), QStringLiteral("another phrase"))}, {"ID", a}});
         },
         {"0:Z:b.org:bob:", "1:A:a.net:ann:", "2:C:d.org:dee:"}, 1},
        {"the second copy in clear while said to be encrypted",
         [&] { set(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT2 = :CT2 WHERE ID = :ID"), {{"CT2", clearEorg}, {"ID", a}}); },
         {"0:Z:b.org:bob:", "1:A:unreadable::", "2:C:d.org:dee:"}, 1},
        {"only the flag changes",
         [&] { set(QStringLiteral("UPDATE RECORDS SET CT2ENCRYPTED = 0 WHERE ID = :ID"), {{"ID", a}}); },
         {"0:Z:b.org:bob:", "1:A:e.org:eve:", "2:C:d.org:dee:"}, 1},
        {"one removed, one added",
         [&] {
             set(QStringLiteral("DELETE FROM RECORDS WHERE ID = :ID"), {{"ID", c}});
             // Deleting C reads nothing, so the one script read is D's. D has the same stored
             // order as A and still comes after A.
             AddDestination("D", 1, {{"WEBURL", "https://f.net/"}, {"USERNAME", "fay"}});
         },
         {"0:Z:b.org:bob:", "1:A:e.org:eve:", "2:D:f.net:fay:"}, 1},
        {"the vault written elsewhere",
         [&] { set(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'x'"), {}); },
         {"0:Z:b.org:bob:", "1:A:e.org:eve:", "2:D:f.net:fay:"}, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const auto before = Index.Current();
        const long long read = Index.ScriptsRead();
        s.change();
        const auto after = Index.Current();
        // Every step gives a new list object, even one that touches no script.
        EXPECT_NE(after, before); // rebuilt
        EXPECT_EQ(Summary(*after), s.expected);
        // This is the difference of the counter across this step only.
        EXPECT_EQ(Index.ScriptsRead() - read, s.read);
    }
}
