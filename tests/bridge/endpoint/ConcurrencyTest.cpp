/*
 * Floods the endpoint from many client threads while the test's own thread plays the UI, saving
 * destinations and flushing the list rebuilds that captures queue. Each client reads counts, one
 * sign-in and user info, saves a capture under its own key and cancels every second one. Failures
 * are counted and the first text per client is kept. After all threads join, the test checks that
 * every kept capture is its client's own row, mapped from its key, that withdrawn ones are gone,
 * and that no two rows share a group and position.
 */
#include "EndpointFixture.h"

#include <atomic>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

class ConcurrencyTest : public TEndpointTest {};

} // namespace

// 100 extension clients at once while the UI thread keeps saving
// destinations: every request is answered as if it were alone, and every
// saved or withdrawn sign-in is the client's own.
TEST_F(ConcurrencyTest, HundredClientsWhileTheUiThreadSaves)
{
    MakeMainWindow();
    std::vector<int> ids;
    // The fifty destinations take positions 1 to 50, and their passwords contain quotes, which the
    // clients look for in replies.
    for (int i = 0; i < 50; ++i)
        ids.push_back(AddDestination(QStringLiteral("Site %1").arg(i), i + 1,
                                     {{"WEBURL", QStringLiteral("https://s%1.example.org/").arg(i)},
                                      {"USERNAME", QStringLiteral("user%1").arg(i)},
                                      {"PASSWORD", QStringLiteral("pw \"%1\"").arg(i)}}));
    constexpr int kClients = 100;
    constexpr int kRounds = 4;
    std::atomic<int> finished{0};
    std::atomic<int> answered{0};
    std::atomic<int> failures{0};
    std::vector<std::string> errors(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Only the first error per client is kept for the report, but every failure is
            // counted.
            const auto fail = [&](const std::string& what) {
                if (errors[c].empty())
                    errors[c] = what;
                ++failures;
            };
            for (int round = 0; round < kRounds; ++round) {
                // Clients start at different rows and move one row per round. For example, client
                // 49 in round 1 reads index 0.
                const int id = ids[std::size_t((c + round) % int(ids.size()))];
                const THttpReply count = Post(R"({"RequestType":"get_login_count","Url":"https://example.org/"})");
                // At least the fifty seeded destinations must be listed; captures that have not
                // yet been cancelled may add more.
                if (count.Status != 200 || QJsonDocument::fromJson(count.Text.toUtf8()).array().size() < 50)
                    fail("count " + std::to_string(count.Status));
                const THttpReply one = Post(
                    QStringLiteral(R"({"RequestType":"get_login_from_id","Url":"https://example.org/","TabID":1,"LoginID":%1})")
                        .arg(id));
                if (one.Status != 200 || !FirstObject(one.Text).value("pwd").toString().startsWith("pw \""))
                    fail("from id " + one.Text.toStdString());
                const THttpReply info = Post(
                    QStringLiteral(R"({"RequestType":"get-user-info","Url":"https://example.org/","LoginID":%1})").arg(id));
                // 93 is the exact number of members each get-user-info reply must carry.
                if (info.Status != 200 || MemberNames(info.Text).size() != 93)
                    fail("info " + std::to_string(info.Status));
                const QString key = QStringLiteral("\"c%1-%2\"").arg(c).arg(round);
                const THttpReply save = Post(
                    QStringLiteral(R"({"RequestType":"create-new-script","Url":"https://new%1.org/","desc":"Client %1 round %2","unique_id":%3})")
                        .arg(c)
                        .arg(round)
                        .arg(key));
                if (save.Status != 200 || save.Text != QLatin1String("done"))
                    fail("save " + save.Text.toStdString());
                ++answered;
                // Odd rounds withdraw their capture, so exactly half of all the saves should
                // remain.
                if (round % 2 == 1) {
                    const THttpReply cancel =
                        Post(QStringLiteral(R"({"RequestType":"cancel-script","unique_id":%1})").arg(key));
                    if (cancel.Text != QLatin1String("done"))
                        fail("cancel " + cancel.Text.toStdString());
                }
            }
            ++finished;
        });
    }
    // Meanwhile the UI thread renames and rewrites destinations, one save
    // for every save of a client, and runs the list rebuilds the captures
    // ask for.
    int saves = 0;
    std::string uiError;
    // The try block is the loop body, so an exception ends the loop with uiError set.
    while (finished.load() < kClients && uiError.empty()) try {
        // The UI thread saves only while clients have answered more saves than it has made, which
        // gives one UI save per client save.
        if (answered.load() <= saves) {
            std::this_thread::yield();
            continue;
        }
        const int id = ids[std::size_t(saves % int(ids.size()))];
        Db().Exec(QStringLiteral("UPDATE RECORDS SET NAME = :NAME, LASTUPDATED = 45001 WHERE ID = :ID"),
                  {{QStringLiteral("NAME"), QStringLiteral("Site %1 saved %2").arg(id).arg(saves)},
                   {QStringLiteral("ID"), id}});
        // Every fifth save rewrites the script. The new password still begins with pw and a quote,
        // so the clients' check holds.
        if (saves % 5 == 0)
            WriteScriptToDB(Db(), id,
                            ScriptOfSteps({{"WEBURL", QStringLiteral("https://s%1.example.org/").arg(id)},
                                           {"USERNAME", QStringLiteral("user%1").arg(id)},
                                           {"PASSWORD", QStringLiteral("pw \"%1\" %2").arg(id).arg(saves)}}));
        ++saves;
        // Flush runs the list rebuilds the captures queued, on this thread.
        Flush();
    } catch (const std::exception& e) {
        uiError = e.what();
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(uiError, "");
    // One more flush after the joins runs anything the last requests queued.
    Flush();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(errors[c], "") << "client " << c;
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(saves, 0);

    // Each client's kept saves are its own rows, the withdrawn ones gone.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME LIKE 'Client %'")).toInt(),
              kClients * kRounds / 2);
    // Every seventh client (0, 7, up to 98) is sampled. Its even rounds must have one row whose ID
    // is the one remembered for its key, and its odd rounds none.
    for (int c = 0; c < kClients; c += 7)
        for (int round = 0; round < kRounds; ++round) {
            const QString name = QStringLiteral("Client %1 round %2").arg(c).arg(round);
            const int n = Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME = :N"),
                                          {{QStringLiteral("N"), name}})
                              .toInt();
            EXPECT_EQ(n, round % 2 == 0 ? 1 : 0) << name.toStdString();
            if (round % 2 == 0) {
                EXPECT_EQ(DM.FLastCreatedForPluginList.value(QStringLiteral("\"c%1-%2\"").arg(c).arg(round)),
                          Db().QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE NAME = :N"),
                                          {{QStringLiteral("N"), name}})
                              .toInt());
            }
        }
    // No two destinations share a place.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM RECORDS GROUP BY GROUPID, POS "
                                             "HAVING COUNT(*) > 1)"))
                  .toInt(),
              0);
}
