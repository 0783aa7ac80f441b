#include "EndpointFixture.h"

#include "bridge/endpoint/FirefoxApproval.h"
#include "bridge/endpoint/FirefoxQuestion.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DialogForm.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScreenRoutines.h"
#include "core/launch/ChromeBrowser.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

const QString kId = QStringLiteral("0f2b4a5e-8c1d-4e3a-9b7f-123456789abc");
const QString kOther = QStringLiteral("9a8b7c6d-1111-4222-8333-444455556666");

// Answers every question about a Firefox extension that comes up while it
// lives, as the user would: the choice, then the confirm button.
class TFirefoxAnswers {
public:
    explicit TFirefoxAnswers(bool yes, const QString& screenshot = {}) : FYes(yes), FScreenshot(screenshot)
    {
        FPoll.setInterval(0);
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Look(); });
        FPoll.start();
    }
    int Shown = 0;
    QString Text;
    bool StartedOnNo = false;

private:
    void Look()
    {
        auto* question = qobject_cast<TDialogForm*>(QApplication::activeModalWidget());
        if (!question || question->objectName() != QLatin1String("FirefoxQuestion") || !question->isVisible())
            return;
        ++Shown;
        Text = question->TextLabel()->text();
        StartedOnNo = !question->FYesChecked;
        if (!FScreenshot.isEmpty()) {
            EXPECT_FALSE(test::SaveScreenshot(question, FScreenshot).isEmpty());
        }
        (FYes ? question->YesBtn() : question->NoBtn())->click();
        question->SaveBtn()->click();
    }
    QTimer FPoll;
    const bool FYes;
    const QString FScreenshot;
};

class FirefoxApprovalTest : public TEndpointTest {
protected:
    void SetUp() override
    {
        TEndpointTest::SetUp();
        MakeMainWindow();
        AppSettings::Remove(QLatin1String(FirefoxExtensionIdsKey));
    }
    // A request of the Firefox extension of that identity: its status.
    int Ask(const QString& id) const
    {
        return Post(QStringLiteral(R"({"RequestType":"check-connection"})"),
                    {{"Origin", "moz-extension://" + id.toStdString()}})
            .Status;
    }
    // Lets the UI thread take what the endpoint handed it (the question),
    // answered as given; how many questions came.
    int AnswerQuestions(bool yes, const QString& screenshot = {}, QString* text = nullptr)
    {
        TFirefoxAnswers answers(yes, screenshot);
        Flush();
        Flush();
        if (text)
            *text = answers.Text;
        if (answers.Shown > 0) {
            EXPECT_TRUE(answers.StartedOnNo) << "the question starts on No";
        }
        return answers.Shown;
    }
    // The program started again: a new endpoint reads the settings afresh.
    void Restart()
    {
        Endpoint->SetActive(false);
        Endpoint = std::make_unique<THttpEndpoint>(DM, 0, &Index);
        Endpoint->SetActive(true);
        ASSERT_TRUE(Endpoint->IsActive());
        Port = Endpoint->Port();
    }
    static QString StoredIds()
    {
        QSettings file(AppSettings::FilePath(), QSettings::IniFormat);
        return file.value(QLatin1String(FirefoxExtensionIdsKey)).toString();
    }
};

} // namespace

// The request that brings the question is refused at once: the UI thread
// (this test's, blocked in the request) is never waited for. The answer Yes
// lets the extension in, from its next request on and after a restart.
TEST_F(FirefoxApprovalTest, AnUnknownExtensionIsRefusedUntilTheUserAllowsItAndStaysAllowed)
{
    EXPECT_EQ(Ask(kId), 302);
    EXPECT_EQ(Ask(kId), 302); // while the question waits: refused, no second question
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QString text;
    EXPECT_EQ(AnswerQuestions(true, QStringLiteral("FirefoxQuestion"), &text), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("moz-extension://") + kId)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("A Firefox extension asks to read your sign-ins.")));

    EXPECT_EQ(Ask(kId), 200);
    EXPECT_EQ(StoredIds(), kId);
    EXPECT_EQ(AnswerQuestions(false), 0);

    Restart();
    EXPECT_EQ(Ask(kId), 200);
    EXPECT_EQ(AnswerQuestions(false), 0);

    // a second one allowed is added beside the first
    EXPECT_EQ(Ask(kOther), 302);
    EXPECT_EQ(AnswerQuestions(true), 1);
    EXPECT_EQ(Ask(kOther), 200);
    EXPECT_EQ(Ask(kId), 200);
    EXPECT_EQ(StoredIds(), kId + QStringLiteral(", ") + kOther);
}

TEST_F(FirefoxApprovalTest, ARefusedExtensionIsNotAskedAboutAgainInThatRun)
{
    EXPECT_EQ(Ask(kId), 302);
    EXPECT_EQ(AnswerQuestions(false), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask(kId), 302);
    EXPECT_EQ(AnswerQuestions(true), 0);
    EXPECT_TRUE(StoredIds().isEmpty());

    // the next run asks again
    Restart();
    EXPECT_EQ(Ask(kId), 302);
    EXPECT_EQ(AnswerQuestions(true), 1);
    EXPECT_EQ(Ask(kId), 200);
}

// Identities the settings list (as the user may write them) are served
// without a question; Chrome's extension is never asked about.
TEST_F(FirefoxApprovalTest, AListedExtensionIsServedWithoutAQuestion)
{
    AppSettings::SetValue(QLatin1String(FirefoxExtensionIdsKey),
                          QStringLiteral("moz-extension://%1/ not-an-id").arg(kId.toUpper()));
    EXPECT_EQ(Ask(kId), 200);
    EXPECT_EQ(Post(QStringLiteral(R"({"RequestType":"check-connection"})"),
                   {{"Origin", "chrome-extension://" + ChromeExtensionIds().first().toStdString()}})
                  .Status,
              200);
    EXPECT_EQ(AnswerQuestions(false), 0);
}

// What is not a Firefox extension's origin is refused without a question.
TEST_F(FirefoxApprovalTest, OriginsThatNameNoExtensionAreRefusedWithoutAQuestion)
{
    for (const char* id : {"abc", "", "0f2b4a5e-8c1d-4e3a-9b7f-123456789abcd", "0f2b4a5e-8c1d-4e3a-9b7f-12345678/abc"})
        EXPECT_EQ(Ask(QString::fromLatin1(id)), 302) << id;
    EXPECT_EQ(AnswerQuestions(true), 0);
}

// No question over the lock screen: while the vault is locked the question
// is put off, and the extension's first request after the unlock asks.
TEST_F(FirefoxApprovalTest, TheQuestionWaitsForTheOpenVault)
{
    SetLocked(true);
    EXPECT_EQ(Ask(kId), 302);
    EXPECT_EQ(AnswerQuestions(true), 0);
    SetLocked(false);
    EXPECT_EQ(Ask(kId), 302);
    EXPECT_EQ(AnswerQuestions(true), 1);
    EXPECT_EQ(Ask(kId), 200);
}

// An endpoint gone before the UI thread took the question asks nothing.
TEST_F(FirefoxApprovalTest, AQuestionOfAnEndpointThatIsGoneIsDropped)
{
    EXPECT_EQ(Ask(kId), 302);
    Endpoint->SetActive(false);
    Endpoint.reset();
    EXPECT_EQ(AnswerQuestions(true), 0);
    EXPECT_TRUE(StoredIds().isEmpty());
}

namespace {

QByteArray FirefoxLog()
{
    QFile log(LogFilePath(QDate::currentDate()));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Unknown identities of the same form as Firefox's.
QString UnknownFirefoxId(int i)
{
    return QStringLiteral("1a2b3c4d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

} // namespace

// One unknown extension is asked about at a time. A burst of new ones while
// a question is under way is refused and put off, each logged once as what
// happened; an extension put off asks when its next request comes after the
// answer.
TEST_F(FirefoxApprovalTest, ABurstOfNewExtensionsBringsOneQuestionAndTruthfulLines)
{
    const QByteArray asked = "an unknown Firefox extension asks to be served; the user is asked";
    const QByteArray putOff = "put off while the question about another one is under way";
    const qsizetype askedBefore = FirefoxLog().count(asked);
    const qsizetype putOffBefore = FirefoxLog().count(putOff);
    EXPECT_EQ(Ask(kId), 302); // its question goes to the UI thread
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(Ask(UnknownFirefoxId(i)), 302);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(Ask(UnknownFirefoxId(i)), 302); // again: refused, not logged again
    EXPECT_EQ(FirefoxLog().count(asked), askedBefore); // nobody has been asked yet
    EXPECT_EQ(FirefoxLog().count(putOff), putOffBefore + 30);

    QString text;
    EXPECT_EQ(AnswerQuestions(true, {}, &text), 1);
    EXPECT_TRUE(text.contains(kId));
    EXPECT_EQ(FirefoxLog().count(asked), askedBefore + 1);
    EXPECT_EQ(Ask(kId), 200);

    // the next one put off asks now, and alone
    EXPECT_EQ(Ask(UnknownFirefoxId(7)), 302);
    EXPECT_EQ(Ask(UnknownFirefoxId(8)), 302);
    EXPECT_EQ(AnswerQuestions(true, {}, &text), 1);
    EXPECT_TRUE(text.contains(UnknownFirefoxId(7)));
    EXPECT_EQ(Ask(UnknownFirefoxId(7)), 200);
    EXPECT_EQ(Ask(UnknownFirefoxId(8)), 302);
    EXPECT_EQ(FirefoxLog().count(asked), askedBefore + 2);
    EXPECT_EQ(FirefoxLog().count(putOff), putOffBefore + 31);
    EXPECT_EQ(AnswerQuestions(true), 1); // UnknownFirefoxId(8)'s question came with its request
    EXPECT_EQ(Ask(UnknownFirefoxId(8)), 200);
}

// After the user has refused two extensions no question comes for the rest
// of the run, said once in the log and once to the user; extensions already
// allowed are still served, and the next run asks again.
TEST_F(FirefoxApprovalTest, TwoRefusalsEndTheQuestionsOfTheRun)
{
    QStringList notices;
    SetPlainMessageSink([&](const QString& text) { notices << text; });
    const QByteArray stopped = "no more questions about Firefox extensions until Quillmere is started again";
    const qsizetype stoppedBefore = FirefoxLog().count(stopped);

    EXPECT_EQ(Ask(UnknownFirefoxId(1)), 302);
    EXPECT_EQ(AnswerQuestions(true), 1); // allowed: not a refusal
    EXPECT_EQ(Ask(UnknownFirefoxId(2)), 302);
    EXPECT_EQ(AnswerQuestions(false), 1);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(Ask(UnknownFirefoxId(3)), 302);
    EXPECT_EQ(AnswerQuestions(false), 1);
    EXPECT_EQ(notices, QStringList{FirefoxQuestion::StoppedNotice()});
    EXPECT_EQ(FirefoxLog().count(stopped), stoppedBefore + 1);

    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(Ask(UnknownFirefoxId(i)), 302);
    EXPECT_EQ(AnswerQuestions(true), 0);
    EXPECT_EQ(Ask(UnknownFirefoxId(1)), 200);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(FirefoxLog().count(stopped), stoppedBefore + 1);

    Restart();
    EXPECT_EQ(Ask(UnknownFirefoxId(4)), 302);
    EXPECT_EQ(AnswerQuestions(true), 1);
    EXPECT_EQ(Ask(UnknownFirefoxId(4)), 200);
    SetPlainMessageSink({});
}
