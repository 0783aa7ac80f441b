// A database sync started from the menu hands the other copy's faces to the
// faces window's import page, and the faces window opens there to offer
// them; faces still waiting there come first at the next opening.
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/FacesWindowService.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/UserSchema.h"
#include "core/services/FacesImportPageService.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "core/zip/Zip.h"
#include "exchange/devices/DeviceRegistry.h"
#include "exchange/devices/RegForm.h"
#include "exchange/menu/MainMenuService.h"
#include "exchange/menu/ShowVideoDialogForm.h"
#include "exchange/menu/UpdateForm.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FacesWindowService.h"
#include "pictures/impexp/FacesImportPageService.h"
#include "pictures/impexp/ImpExpPage.h"

#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace qm;
using test::WhenShown;

namespace {

class TPassingChallenge final : public IChallengeRunner {
public:
    void Run(QWidget*, std::function<void(bool)> onResult) override { onResult(true); }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override { return 1; }
};

// The transfer dialog hands over the backup the test made.
class TReceivingTransfer final : public IFileTransferService {
public:
    explicit TReceivingTransfer(QString path) : FPath(std::move(path)) {}
    void SendFile(QWidget*, const QString&) override {}
    TReceivedFile ReceiveFile(const QString&, const QString&) override { return {mrYes, FPath}; }

private:
    QString FPath;
};

QByteArray Png(QRgb colour)
{
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the faces window showed when it came up.
struct TFacesSeen {
    int Shown = 0;
    QString Page;
    int Waiting = -1;
    int Imported = -1;
    bool MenuCovered = false;
};

class SyncedFacesTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        SetUiClock(&Clock);
        ASSERT_TRUE(DM.DataModuleCreate());
        Model::LibraryManager().LoadUserSplashScreenSettings();
        Model::LibraryManager().LoadPersonalAndCommunityFromDB();
        SetChallengeRunner(std::make_unique<TPassingChallenge>());
        SetFacesWindowService(std::make_unique<TFacesWindowService>());
        SetFacesImportPageService(std::make_unique<TFacesImportPageService>());
        SetFileTransferService(std::make_unique<TReceivingTransfer>(Backup()));
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
        SetPlainMessageSink([this](const QString& text) { Messages << text; });
        TVideoQuestion::ResetForTests();
        TVideoQuestion::ShouldAsk(false);
        MenuWindows() = ProgramMenuWindows();
        // another device of the user, to sync with
        TDeviceRegistry(DM.UserDB(), OwnDeviceIdentity()).Insert(QStringLiteral("Laptop"),
                                                                  QStringLiteral("11:11:11:11:11:11"));
    }
    void TearDown() override
    {
        delete BaseMainForm.data();
        MenuWindows() = {};
        SetFileTransferService(nullptr);
        SetFacesImportPageService(nullptr);
        SetFacesWindowService(nullptr);
        SetChallengeRunner(nullptr);
        SetErrorMessageSink({});
        SetPlainMessageSink({});
        Model::FreeLibraryManager();
        DM.BeforeExit();
        SetUiClock(nullptr);
    }
    // A database backup of the other device's vault: two own faces this
    // vault does not have.
    QString Backup()
    {
        const QString otherPath = Home.Root() + QStringLiteral("/other.s3db");
        {
            TSqliteConnection other;
            other.Open(otherPath);
            UserSchema::CreateCurrent(other);
            for (const QRgb colour : {qRgb(200, 120, 90), qRgb(90, 120, 200)})
                other.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, ANAME, UNICKID) "
                                          "VALUES (:IMG, 0, '', 45000.25, '', :U)"),
                           {{QStringLiteral("IMG"), Png(colour)}, {QStringLiteral("U"), QString::number(colour)}});
            other.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        const QString zipPath = Home.Root() + QStringLiteral("/backup.zip");
        TZip zip = TZip::CreateZipper();
        EXPECT_TRUE(zip.Open(zipPath, AppSettings::DatabaseBackupPassword()));
        zip.AddFile(otherPath);
        EXPECT_TRUE(zip.Close());
        return zipPath;
    }
    int OwnFaces()
    {
        return DM.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0")).toInt();
    }
    // The sync as the menu starts it: "Sync", the other device's row, "Sync
    // Database?" answered Yes; the registry is left when the sync is done.
    void SyncFromTheMenu(TUpdateForm& menu, const std::function<void(TBaseMainForm*)>& atFaces)
    {
        WhenShown<TRegForm>([this, atFaces](TRegForm* registry) {
            WhenShown<TDialogForm>([](TDialogForm* question) { question->done(mrYes); });
            WhenShown<TBaseMainForm>([atFaces](TBaseMainForm* faces) { atFaces(faces); });
            const QRect row = registry->PathsGrid()->visualItemRect(registry->PathsGrid()->item(0));
            const QPointF onButton(registry->PathsGrid()->viewport()->width() - 12, row.center().y());
            registry->PathsGridMouseDown(onButton);
            registry->PathsGridMouseUp(onButton);
            registry->BackClick();
        });
        menu.ClickEntry(QStringLiteral("Sync"));
    }

    TManualUiClock Clock;
    TMainDM DM;
    QStringList Errors, Messages;
};

} // namespace

TEST_F(SyncedFacesTest, TheFacesWindowOpensOnItsImportPageAndTakesThem)
{
    // two faces of this vault, under the row numbers the other copy's faces
    // have there: taking those in adds rows, it never overwrites these
    for (int id : {1, 2})
        DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (ID, IMG, IMGTYPE, IMAGETAG, DATECREATED, ANAME, UNICKID) "
                                        "VALUES (:ID, :IMG, 0, '', 45000, '', :U)"),
                         {{QStringLiteral("ID"), id}, {QStringLiteral("IMG"), Png(qRgb(10, 10, 10))},
                          {QStringLiteral("U"), QStringLiteral("OWN%1").arg(id)}});
    const QStringList ownRows = test::Rows(DM.UserDB(), QStringLiteral("SELECT ID, hex(IMG) FROM USERIMAGE WHERE ID <= 2 ORDER BY ID"));
    Model::LibraryManager().LoadPersonalAndCommunityFromDB();
    const int before = OwnFaces();
    TUpdateForm menu;
    menu.show();
    TFacesSeen seen;
    SyncFromTheMenu(menu, [&](TBaseMainForm* faces) {
        ++seen.Shown;
        seen.MenuCovered = !menu.isVisible() || faces->geometry() != menu.geometry();
        seen.Page = faces->ActiveTab() == faces->ImpExpTab() ? QStringLiteral("import page")
                                                            : faces->ActiveTab()->objectName();
        seen.Waiting = Model::LibraryManager().GetForImportCount();
        test::SaveScreenshot(faces, QStringLiteral("synced-faces-offered"));
        faces->ImpExpPage()->AlShareSelAllBtnClick(); // "Choose All"
        seen.Imported = OwnFaces() - before;
        faces->NavLeftBtnClick(); // browsing now: the page is left, the window closes
    });
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 0;\rNew record: 0;\rUpdated record: 0;")});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(seen.Shown, 1);
    EXPECT_EQ(seen.Page, QStringLiteral("import page"));
    EXPECT_EQ(seen.Waiting, 2);
    EXPECT_EQ(seen.Imported, 2);
    EXPECT_EQ(OwnFaces(), before + 2);
    EXPECT_EQ(test::Rows(DM.UserDB(), QStringLiteral("SELECT ID, hex(IMG) FROM USERIMAGE WHERE ID <= 2 ORDER BY ID")),
              ownRows);
    ASSERT_TRUE(BaseMainForm);
    EXPECT_FALSE(BaseMainForm->isVisible());
    EXPECT_FALSE(BaseMainForm->NeedCloseAfterWork());
    EXPECT_TRUE(menu.isVisible());
}

// Closed by its top picture, the faces window keeps them waiting: the next
// opening, whatever page it asks for, shows the import page first, and the
// forward arrow leads on to the page asked for.
TEST_F(SyncedFacesTest, FacesLeftWaitingComeFirstAtTheNextOpening)
{
    TUpdateForm menu;
    menu.show();
    SyncFromTheMenu(menu, [](TBaseMainForm* faces) { faces->TopBGImageClick(); });
    ASSERT_EQ(Model::LibraryManager().GetForImportCount(), 2);

    QString first, afterForward;
    WhenShown<TBaseMainForm>([&](TBaseMainForm* faces) {
        first = faces->ActiveTab() == faces->ImpExpTab() ? QStringLiteral("import page") : QStringLiteral("other");
        faces->NavRigthBtnClick();
        afterForward = faces->ActiveTab() == faces->SplashSettingsTab() ? QStringLiteral("settings")
                                                                          : QStringLiteral("other");
        faces->TopBGImageClick();
    });
    menu.ClickEntry(QStringLiteral("eyeSpeed"));
    EXPECT_EQ(first, QStringLiteral("import page"));
    EXPECT_EQ(afterForward, QStringLiteral("settings"));
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 2); // still offered, never dropped unasked
}
