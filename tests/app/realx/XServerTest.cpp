// The real-X tests' own X server: when it cannot be started, the message
// says why in Xvfb's own words; a server that ends at its start is started
// again (twice), one that cannot be run at all is not.
#include "TempHome.h"
#include "XServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// PATH set to one folder for the test's life (what it was comes back).
class TPathOf {
public:
    explicit TPathOf(const QString& folder) : FBefore(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(folder)); }
    ~TPathOf() { qputenv("PATH", FBefore); }

private:
    QByteArray FBefore;
};

} // namespace

TEST(XServerStart, AFailedStartSaysWhatXvfbSaid)
{
    TTempHome home;
    const QString bin = home.Root() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const struct {
        const char* What;
        const char* Script; // the Xvfb on PATH; none when null
        const char* Said;   // what the message must hold
        bool Again;         // tried again
    } cases[] = {
        {"Xvfb refuses to start",
         "#!/bin/sh\necho '(EE) Fatal server error:' >&2\necho '(EE) Server is already active for display 5' >&2\nexit 1\n",
         "Server is already active for display 5", true},
        {"Xvfb ends without a word", "#!/bin/sh\nexit 3\n", "exit status 3", true},
        {"no Xvfb at all", nullptr, "cannot run Xvfb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(bin + QStringLiteral("/Xvfb"));
        if (c.Script) {
            QFile script(bin + QStringLiteral("/Xvfb"));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(c.Script);
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const TPathOf path(bin); // (the shell of the scripts is named by its path)
        TXServer x;
        QString error;
        EXPECT_FALSE(x.Start(&error));
        EXPECT_TRUE(error.contains(QLatin1String(c.Said))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("is it installed"))) << error.toStdString();
        EXPECT_EQ(error.contains(QStringLiteral("in 3 tries")), c.Again) << error.toStdString();
    }
}
