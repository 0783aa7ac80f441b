#include "EndpointFixture.h"

#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

class MatchIndexTest : public TEndpointTest {};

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
    AddDestination("B", 2, {{"WEBURL", "https://b.example.org/"}, {"USERNAME", "bee"}});
    const int a = AddDestination("A", 1, {{"WEBURL", "https://a.net/"}, {"EMAILNAME", "a@a.net"},
                                          {"WEBURL", "https://second.org/"}});
    auto list = Index.Current();
    EXPECT_EQ(Summary(*list), QStringList({"0:A:a.net:a@a.net:second.org", "1:B:example.org:bee:"}));
    EXPECT_EQ(Index.Current(), list); // unchanged vault: the same list
    const auto names = [](const std::vector<const TDestinationMatch*>& on) {
        QStringList out;
        for (const TDestinationMatch* d : on)
            out << d->Name;
        return out;
    };
    EXPECT_EQ(names(list->OnSite(QStringLiteral("second.org"))), QStringList({"A"}));
    EXPECT_EQ(names(list->OnSite(QStringLiteral("example.org"))), QStringList({"B"}));
    EXPECT_EQ(names(list->OnSite(QString())), QStringList());

    // The UI thread's own connection writes; the index, asked on the UI
    // thread, watches through a connection of its own and sees it.
    Damage(Db(), a);
    const auto after = Index.Current();
    EXPECT_NE(after, list);
    EXPECT_EQ(Summary(*after), QStringList({"0:A:unreadable::", "1:B:example.org:bee:"}));
    EXPECT_EQ(MatchSite(after->List().at(0), QString()), TSiteMatch::smNone);
    EXPECT_TRUE(after->OnSite(QStringLiteral("second.org")).empty()); // unreadable: on no site
    EXPECT_EQ(names(list->OnSite(QStringLiteral("second.org"))), QStringList({"A"})); // handed out: unchanged

    // Another thread asks through its own watcher and gets the same content.
    std::shared_ptr<const TDestinationMatches> fromThread;
    std::thread([&] { fromThread = Index.Current(); }).join();
    EXPECT_EQ(Summary(*fromThread), Summary(*after));
}
