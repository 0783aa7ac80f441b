#pragma once
#include "ContentServerStandIn.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/MainDM.h"
#include "exchange/content/FileDownloader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>
#include <gtest/gtest.h>

namespace qm::test {

// A private home and a running content stand-in that the program's content
// settings point at.
class TContentTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.IsRunning());
        Server.UseForContent();
    }
    void TearDown() override
    {
        Server.Release();
        EXPECT_TRUE(TDownloadSingleFileThread::WaitForAll(60000));
    }
    // Runs the UI thread's events until done() holds (bounded; a test that
    // never gets there fails instead of hanging).
    static bool RunUntil(const std::function<bool()>& done, int msecs = 60000)
    {
        QDeadlineTimer deadline(msecs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

public:
    TContentServerStandIn Server;
};

// The same with a running data module on a new vault.
class TContentVaultTest : public TContentTest {
protected:
    void SetUp() override
    {
        TContentTest::SetUp();
        Home.WriteLibrary();
        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate());
        WaitForBaseBackup();
    }
    void TearDown() override
    {
        TContentTest::TearDown();
        Dm.reset();
    }
    TSqliteConnection& Db() { return Dm->UserDB(); }

    std::unique_ptr<TMainDM> Dm;
};

} // namespace qm::test
