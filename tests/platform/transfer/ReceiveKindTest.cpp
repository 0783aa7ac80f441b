// The receiving relay client judges the kind of the file it is offered as
// soon as the sealed name is opened: a file of a kind not asked for is
// refused before anything of it is written, small or large, and the sender
// sees a cancel.
#include "TransferTestSupport.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferKey.h"
#include "platform/transfer/TransferRelay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

using V = std::vector<int>;

class ReceiveKindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRelayOptions options;
        options.ApiKey = test::kRelayApiKey;
        Relay = std::make_unique<TTransferRelay>(options);
        ASSERT_TRUE(Relay->Start(0));
        Inbox = Temp.path() + QStringLiteral("/inbox");
        Outbox = Temp.path() + QStringLiteral("/outbox");
        QDir().mkpath(Inbox);
        QDir().mkpath(Outbox);
    }
    QStringList InboxEntries() const
    {
        return QDir(Inbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // A sender offering a file of that name and size; its key.
    std::unique_ptr<TRelaySide> Offer(const QString& name, qsizetype size, QString& key)
    {
        QFile f(Outbox + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(RandomBytes(size));
        f.close();
        auto sender = std::make_unique<TRelaySide>(Relay->Port(), Temp.path() + QStringLiteral("/s.token"));
        sender->Backend->Send(f.fileName());
        sender->Backend->Start();
        EXPECT_TRUE(sender->Log.WaitFor(tePreparingUpdatedKey));
        key = sender->Backend->GetKey();
        return sender;
    }

    QTemporaryDir Temp;
    std::unique_ptr<TTransferRelay> Relay;
    QString Inbox, Outbox;
};

} // namespace

TEST_F(ReceiveKindTest, AFileOfAKindNotAskedForIsRefusedBeforeAByteIsWritten)
{
    const struct {
        const char* name;
        qsizetype size;
        QStringList kinds;
        bool taken;
        const char* lands;
    } cases[] = {
        {"payload.desktop", 200, {QStringLiteral("qmf")}, false, nullptr},
        {"payload.desktop", 3 * 1024 * 1024 + 1, {QStringLiteral("qmf")}, false, nullptr},
        {"archive.qmb", 200, {QStringLiteral("qmf"), QStringLiteral("qid")}, false, nullptr},
        {"named.qmf\u202E", 200, {QStringLiteral("qid")}, false, nullptr},
        {"noextension", 200, {QStringLiteral("qmf")}, false, nullptr},
        {"pack.QMF", 200, {QStringLiteral("qmf")}, true, "pack.QMF"},
        {"pack.qmf", 200, {QStringLiteral("QMF")}, true, "pack.qmf"},
        {"pack\u200B.qid", 200, {QStringLiteral("qid")}, true, "pack.qid"},
        {"payload.desktop", 200, {}, true, "payload.desktop"}, // no kinds: any
        {"bare", 200, {QString()}, true, "bare"},              // "": a name without one
        {"pack.qmf", 200, {QString()}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 (%2 bytes) for %3").arg(QString::fromUtf8(c.name)).arg(c.size).arg(c.kinds.join(QLatin1Char(','))).toStdString());
        for (const QString& entry : InboxEntries())
            QFile::remove(Inbox + QLatin1Char('/') + entry);
        QString key;
        auto sender = Offer(QString::fromUtf8(c.name), c.size, key);
        TRelaySide receiver(Relay->Port(), Temp.path() + QStringLiteral("/r.token"));
        receiver.Backend->Receive(key, Inbox, c.kinds);
        receiver.Backend->Start();
        ASSERT_TRUE(receiver.Log.WaitFinished());
        ASSERT_TRUE(sender->Log.WaitFinished());
        if (c.taken) {
            EXPECT_EQ(receiver.Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
            EXPECT_EQ(InboxEntries(), QStringList{QString::fromUtf8(c.lands)});
            EXPECT_EQ(QFileInfo(Inbox + QLatin1Char('/') + QString::fromUtf8(c.lands)).size(), c.size);
            continue;
        }
        EXPECT_EQ(receiver.Log.Events(), (V{tePreparingUpdatedFileList, teFinishedCancel}));
        EXPECT_FALSE(receiver.Backend->GetFileName().isEmpty()); // the name, to say why
        EXPECT_TRUE(receiver.Backend->GetFilePath().isEmpty());  // and no place for it
        EXPECT_EQ(receiver.Backend->GetFileSent(), 0u);
        EXPECT_EQ(InboxEntries(), QStringList());
        EXPECT_EQ(sender->Log.Events().back(), teFinishedCancel);
    }
}

// A key whose check digit is wrong is told at once, without the relay:
// nothing answers at the port here.
TEST_F(ReceiveKindTest, AMistypedKeyIsToldWithoutAskingTheRelay)
{
    QString key = TransferKey::New();
    key[39] = QLatin1Char(key[39] == QLatin1Char('0') ? '1' : '0');
    TRelaySide receiver(FreePort(), Temp.path() + QStringLiteral("/r.token"));
    receiver.Backend->Receive(key, Inbox, {QStringLiteral("qmf")});
    receiver.Backend->Start();
    ASSERT_TRUE(receiver.Log.WaitFinished());
    EXPECT_EQ(receiver.Log.Events(), (V{teErrorNoExistKey, teFinishedError}));
}
