/*
 * Tests a file-picker form, driving it through its public methods: SetActionType sets the header
 * text and the extension filter, SetCustomPath lists a folder, FileBrowserListItemClick opens a
 * folder or hands a file to the OnFileSelected callback, and the back button or keys climb toward
 * a list of places and then close the form. The ExplorerFormTest fixture writes files with chosen
 * modification times and reads the rows back in order. PickerFoldersTest also points HOME and
 * XDG_CONFIG_HOME at a temporary user home and sets one media root, restoring both in TearDown.
 * Some tests grab drawn rows to compare pixels and save screenshots.
 */
#include "Screenshot.h"
#include "UiTestFixture.h"
#include "core/AppPaths.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/FileBrowser.h"
#include "core/ui/FileBrowserDelegate.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <memory>

using namespace qm;

namespace {

// The fixture's Home, Clock and Messages come from TUiTest. Its helpers read the picker only
// through its list widget, so they check the row order exactly as the list shows it.
class ExplorerFormTest : public qm::test::TUiTest {
protected:
    // Returns the path it was given, so callers can keep the expected full path in one step.
    QString Touch(const QString& path, int ageSeconds)
    {
        // Creates any missing parent folders, so a test can touch a file deep in a tree it has not
        // made yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // The time is set only after the written byte has been closed and flushed, so that flush
        // cannot move the modification time again. setFileTime also needs an open file, hence the
        // second open. For example, ageSeconds 3000 puts the time fifty minutes before now.
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        f.close();
        return path;
    }
    // Texts are collected in row order, so comparing against a QStringList checks the sorting as
    // well as the contents.
    static QStringList Names(const TExplorerForm& f)
    {
        QStringList r;
        for (int i = 0; i < f.FileBrowserList()->count(); ++i)
            r << f.FileBrowserList()->item(i)->text();
        return r;
    }
    // The picker shown at its design size, listing every file of the folder.
    static void ShowListing(TExplorerForm& picker, const QString& dir)
    {
        // atNone has an empty filter in the action-type table, so every file of the folder is
        // listed.
        picker.SetActionType(atNone);
        picker.SetCustomPath(dir);
        picker.resize(360, 615);
        picker.show();
        // Lets the show and the layout be processed before a test grabs pixels or asks for row
        // rectangles.
        QCoreApplication::processEvents();
    }
    // Returns the first row with exactly this text, or -1 when no row has it. Most callers assert
    // on the result before using it.
    static int RowOf(const TExplorerForm& f, const QString& text)
    {
        for (int i = 0; i < f.FileBrowserList()->count(); ++i)
            if (f.FileBrowserList()->item(i)->text() == text)
                return i;
        return -1;
    }
};

} // namespace

TEST_F(ExplorerFormTest, ActionTypesSetHeaderAndFilter)
{
    TExplorerForm picker;
    // Building a picker makes the global ExplorerForm handle refer to it.
    EXPECT_EQ(ExplorerForm.data(), &picker);
    const struct {
        TActionType type;
        const char* header;
        QStringList filter;
    } cases[] = {
        {atNone, "", {}},
        {atZipImport, "Select Faces", {"zip", "qmset", "qmf"}},
        {atZipPathsImport, "Select Destinations", {"zip", "qma", "qmb"}},
        {atImageOpen, "Select Image", {"png", "jpg", "jpeg", "bmp"}},
        {atPathImport, "Select Path file for Import", {"qid"}},
        {atImageImport, "Select Image to Import", {"png", "jpg", "jpeg", "bmp"}},
        {atSMSImport, "Select SMSDEMO.TXT to Import", {"txt"}},
        {atDBImport, "Select Database to Import", {"s3db"}},
        {atSync, "Select Database to Sync", {"s3db"}},
        {atDevID, "Select ID to Import", {"qdi"}},
    };
    // One picker is reused for every case, so each SetActionType has to replace both the header
    // and the filter left by the case before it.
    for (const auto& c : cases) {
        picker.SetActionType(c.type);
        EXPECT_EQ(picker.FileBrowserHeaderLabel()->text(), QString::fromLatin1(c.header));
        // The header is streamed into the failure message to say which case failed.
        EXPECT_EQ(picker.FilterListFileExt(), c.filter) << c.header;
    }
}

TEST_F(ExplorerFormTest, DataSubFolderListsNewestFirstOtherFoldersByName)
{
    // Files in this data sub folder are ordered newest first. With ages 10, 500 and 3000 seconds,
    // the expected order is A-newest, c-middle, b-old, whatever their names.
    const QString pics = AppPaths::DataSubFolder(QStringLiteral("QMPics"));
    Touch(pics + "/b-old.zip", 3000);
    Touch(pics + "/A-newest.zip", 10);
    Touch(pics + "/c-middle.zip", 500);
    QDir().mkpath(pics + "/Sub");
    // Files in an ordinary folder are ordered by name without regard to case. The ages are chosen
    // to contradict that order: a.zip (500), b.zip (10), C.zip (3000).
    const QString other = Home.Root() + "/other";
    Touch(other + "/b.zip", 10);
    Touch(other + "/C.zip", 3000);
    Touch(other + "/a.zip", 500);
    QDir().mkpath(other + "/zeta");
    QDir().mkpath(other + "/Alpha");

    TExplorerForm picker;
    picker.SetActionType(atZipImport);
    picker.SetCustomPath(pics);
    // In both orderings folders come before files, and Sub is listed even though the zip filter
    // applies to files.
    EXPECT_EQ(Names(picker), (QStringList{"Sub", "A-newest.zip", "c-middle.zip", "b-old.zip"}));
    // The path line shows the folder that is listed.
    EXPECT_EQ(picker.FileBrowserPathEdit()->text(), pics);
    picker.SetCustomPath(other);
    // Folders are also sorted without regard to case: Alpha comes before zeta.
    EXPECT_EQ(Names(picker), (QStringList{"Alpha", "zeta", "a.zip", "b.zip", "C.zip"}));
    // rows keep the full path with its case as detail
    const int row = RowOf(picker, "C.zip");
    // DetailRole holds the full path as written on disk, not a lower-cased one.
    EXPECT_EQ(picker.FileBrowserList()->item(row)->data(TFileBrowserDelegate::DetailRole).toString(), other + "/C.zip");
}

TEST_F(ExplorerFormTest, FilterKeepsOnlyThePurposesFilesInAnyCase)
{
    const QString dir = AppPaths::DataSubFolder(QStringLiteral("QMPath"));
    Touch(dir + "/one.qid", 1);
    // The upper-case extension must still match the "qid" filter. The .txt and .qma files must be
    // dropped.
    Touch(dir + "/TWO.QID", 2);
    Touch(dir + "/notes.txt", 3);
    Touch(dir + "/archive.qma", 4);
    TExplorerForm picker;
    picker.SetActionType(atPathImport);
    picker.SetCustomPath(dir);
    EXPECT_EQ(Names(picker), (QStringList{"one.qid", "TWO.QID"}));
    // Changing the action type does not re-list by itself, so the folder is set again to list all
    // four files.
    picker.SetActionType(atNone);
    picker.SetCustomPath(dir);
    EXPECT_EQ(Names(picker).size(), 4);
}

TEST_F(ExplorerFormTest, SetCustomPathOfAMissingFolderKeepsThePlaces)
{
    TExplorerForm picker;
    // A fresh picker opens at the places, so the list is not empty even though no folder was set.
    const QStringList places = Names(picker);
    EXPECT_FALSE(places.isEmpty());
    EXPECT_TRUE(picker.FileBrowserPathEdit()->text().isEmpty());
    EXPECT_TRUE(picker.FileBrowserPathEdit()->placeholderText().startsWith(TFileBrowser::PlacesLabel()));
    // A folder that does not exist leaves the places and the empty CurrentPath untouched.
    picker.SetCustomPath(Home.Root() + "/does-not-exist");
    EXPECT_EQ(Names(picker), places);
    EXPECT_TRUE(picker.CurrentPath().isEmpty());
}

TEST_F(ExplorerFormTest, ChoosingAFileTellsTheCallerWhoClosesThePicker)
{
    const QString dir = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    const QString file = Touch(dir + "/260101120000.S3DB", 5);
    TExplorerForm picker;
    picker.SetActionType(atDBImport);
    QStringList told;
    bool accept = false;
    // The callback decides whether the picker closes. Only SetNeedClose(true) from inside it leads
    // to closing.
    picker.OnFileSelected = [&](TExplorerForm* sender) {
        told << sender->SelectedFile();
        // The first click is rejected and the second accepted, toggled through the captured flag.
        if (accept)
            sender->SetNeedClose(true);
    };
    picker.SetCustomPath(dir);
    picker.show();
    const int row = RowOf(picker, "260101120000.S3DB");
    ASSERT_GE(row, 0);

    // rejected by the caller: the picker stays open
    picker.FileBrowserListItemClick(row);
    // A full second of the test clock passes without SetNeedClose, and the picker still does not
    // close.
    Clock.Advance(1000);
    EXPECT_EQ(told, QStringList{file});
    EXPECT_TRUE(picker.isVisible());

    accept = true;
    picker.FileBrowserListItemClick(row);
    // Closing is delayed: at 499 ms after the accepted click the picker is still visible, and at
    // 500 ms it is hidden with the mrOk result.
    Clock.Advance(499);
    EXPECT_TRUE(picker.isVisible());
    Clock.Advance(1);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), mrOk);
    // The callback ran once per click, rejected or not.
    EXPECT_EQ(told.size(), 2);
}

TEST_F(ExplorerFormTest, FilesOfOtherPurposesAreOnlyRecorded)
{
    const QString dir = AppPaths::DataSubFolder(QStringLiteral("QMText"));
    const QString file = Touch(dir + "/export.txt", 5);
    const struct {
        TActionType type;
        bool told;
    } cases[] = {{atNone, false}, {atImageOpen, false}, {atImageImport, true}, {atSMSImport, true}, {atSync, false}};
    for (const auto& c : cases) {
        TExplorerForm picker;
        // Listing under atNone first makes the .txt row exist whatever filter the later type has.
        picker.SetActionType(atNone); // list every file
        picker.SetCustomPath(dir);
        // The type changes after listing, so the row stays even where the new filter would exclude
        // it.
        picker.SetActionType(c.type);
        bool told = false;
        picker.OnFileSelected = [&](TExplorerForm*) { told = true; };
        picker.FileBrowserListItemClick(RowOf(picker, "export.txt"));
        EXPECT_EQ(told, c.told) << int(c.type);
        EXPECT_EQ(picker.SelectedFile(), file);
    }
}

TEST_F(ExplorerFormTest, BackClimbsToThePlacesThenCloses)
{
    const QString pics = AppPaths::DataSubFolder(QStringLiteral("QMPics"));
    QDir().mkpath(pics);
    TExplorerForm picker;
    picker.SetCustomPath(pics);
    picker.show();
    // From a data sub folder, back leads to the data folder.
    picker.FileBrowserBackBtnClick();
    EXPECT_EQ(picker.CurrentPath(), AppPaths::DataFolder());
    // The data folder is a place, so its parent is the places list rather than its folder on disk.
    picker.FileBrowserBackBtnClick(); // the data folder is a place
    EXPECT_TRUE(picker.CurrentPath().isEmpty());
    EXPECT_TRUE(picker.FileBrowserPathEdit()->text().isEmpty());
    EXPECT_TRUE(picker.FileBrowserPathEdit()->placeholderText().startsWith(TFileBrowser::PlacesLabel()));
    EXPECT_TRUE(picker.isVisible());
    // Back at the places closes the picker, with the cancel result.
    picker.FileBrowserBackBtnClick();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), mrCancel);
}

TEST_F(ExplorerFormTest, BackKeyAndEscapeBackOut)
{
    for (Qt::Key key : {Qt::Key_Back, Qt::Key_Escape}) {
        TExplorerForm picker;
        picker.show();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        // The events go straight to the form with sendEvent, so no focus or window activation is
        // needed. Each key is tried on a fresh picker at the places.
        QCoreApplication::sendEvent(&picker, &press);
        QCoreApplication::sendEvent(&picker, &release);
        EXPECT_FALSE(picker.isVisible());
        EXPECT_EQ(picker.result(), mrCancel);
    }
}

TEST_F(ExplorerFormTest, VanishedFolderIsRemovedWithAMessage)
{
    const QString dir = Home.Root() + "/list";
    QDir().mkpath(dir + "/gone");
    QDir().mkpath(dir + "/kept");
    TExplorerForm picker;
    picker.SetCustomPath(dir);
    // The folder disappears after it was listed, so its row is stale when it is clicked.
    QDir(dir + "/gone").removeRecursively();
    picker.FileBrowserListItemClick(RowOf(picker, "gone"));
    EXPECT_EQ(Names(picker), QStringList{"kept"});
    // Messages is filled by the fixture with each message the picker shows.
    EXPECT_EQ(Messages, QStringList{"Folder not found"});
    // The remaining row still opens normally after the stale one was removed.
    picker.FileBrowserListItemClick(RowOf(picker, "kept"));
    EXPECT_EQ(picker.CurrentPath(), dir + "/kept");
}

TEST_F(ExplorerFormTest, PicturesGetThumbnailsAndTallRows)
{
    const QString dir = AppPaths::DataSubFolder(QStringLiteral("QMPics"));
    QDir().mkpath(dir);
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // The upper-case extension must still be treated as a picture.
    ASSERT_TRUE(img.save(dir + "/face.PNG"));
    Touch(dir + "/broken.png", 1); // not a picture at all
    Touch(dir + "/pack.zip", 2);
    TExplorerForm picker;
    picker.SetCustomPath(dir);
    const auto height = [&](const char* name) {
        return picker.FileBrowserList()->item(RowOf(picker, name))->sizeHint().height();
    };
    // Picture rows are 60 high even when the file cannot be decoded (broken.png). Other files get
    // 30.
    EXPECT_EQ(height("face.PNG"), 60);
    EXPECT_EQ(height("broken.png"), 60);
    EXPECT_EQ(height("pack.zip"), 30);
    const QPixmap thumb = picker.FileBrowserList()->item(RowOf(picker, "face.PNG"))->data(Qt::DecorationRole).value<QPixmap>();
    // The thumbnail comes from the file's content: a pixel of the blue image reads back blue.
    EXPECT_EQ(thumb.toImage().pixelColor(10, 10), QColor(Qt::blue));
}

TEST(FileBrowser, PlacesAndParents)
{
    // A standalone test, so it makes its own temporary home for the scope instead of using the
    // fixture's.
    qm::test::TTempHome home;
    QDir().mkpath(AppPaths::DataFolder());
    const QStringList places = TFileBrowser::Places();
    EXPECT_TRUE(places.contains(AppPaths::DataFolder()));
    EXPECT_TRUE(places.contains(QStringLiteral("/")));
    // ParentOf a place is empty, which is how back reaches the places list from the data folder.
    EXPECT_TRUE(TFileBrowser::ParentOf(AppPaths::DataFolder()).isEmpty());
    EXPECT_EQ(TFileBrowser::ParentOf(AppPaths::DataSubFolder("QMPics")), AppPaths::DataFolder());
    // Newest-first ordering matches the sub folder name with its exact case, given a trailing
    // slash. It applies neither to a lower-cased name nor to a folder inside it.
    EXPECT_TRUE(TFileBrowser::IsNewestFirstFolder(AppPaths::DataSubFolder("QMSyncPartsImport") + "/"));
    EXPECT_FALSE(TFileBrowser::IsNewestFirstFolder(AppPaths::DataSubFolder("qmpics") + "/"));
    EXPECT_FALSE(TFileBrowser::IsNewestFirstFolder(AppPaths::DataSubFolder("QMPics") + "/Sub/"));
}

namespace {

// A home of the user's own (Downloads, Desktop) and a media root with a
// stick mounted in it, as the picker sees them.
class PickerFoldersTest : public ExplorerFormTest {
protected:
    void SetUp() override
    {
        ExplorerFormTest::SetUp();
        // The old values are kept so TearDown can put them back; they are overwritten on the next
        // two lines.
        FOldHome = qgetenv("HOME");
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        UserHome = Home.Root() + "/user";
        Media = Home.Root() + "/media";
        QDir().mkpath(UserHome + "/.config");
        // The user's folders (home, Downloads, Desktop) are looked up from these variables, so
        // pointing them at the temporary tree makes them predictable.
        qputenv("HOME", UserHome.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (UserHome + "/.config").toLocal8Bit());
        // The media folder is created by the Touch calls below, before any test asks for the
        // places.
        TFileBrowser::SetMediaRoots({Media});
        // Each folder holds one s3db file and one file of another type, so tests can check that
        // only s3db files are listed.
        Download = Touch(UserHome + "/Downloads/backup-2024.s3db", 5);
        Touch(UserHome + "/Downloads/notes.txt", 5);
        QDir().mkpath(UserHome + "/Desktop");
        OnStick = Touch(Media + "/user/STICK/vault.s3db", 5);
        Touch(Media + "/user/STICK/photo.png", 5);
        // Picker opens at this folder, so it must exist before any test builds one.
        QDir().mkpath(AppPaths::DataSubFolder(QStringLiteral("QMBackups")));
    }
    void TearDown() override
    {
        // Clears the media root so later tests do not see this fixture's folder among the places.
        TFileBrowser::SetMediaRoots({});
        qputenv("HOME", FOldHome);
        qputenv("XDG_CONFIG_HOME", FOldConfig);
        ExplorerFormTest::TearDown();
    }
    // The picker of the restore road, as the restore opens it.
    std::unique_ptr<TExplorerForm> Picker()
    {
        // Owned through unique_ptr so the form is destroyed when the test ends.
        auto picker = std::make_unique<TExplorerForm>();
        picker->SetActionType(atDBImport);
        // Records every chosen file in Told and accepts it. The test clock is never advanced here,
        // so the picker stays open and can go on browsing.
        picker->OnFileSelected = [this](TExplorerForm* sender) {
            Told << sender->SelectedFile();
            sender->SetNeedClose(true);
        };
        picker->SetCustomPath(AppPaths::DataSubFolder(QStringLiteral("QMBackups")));
        picker->show();
        return picker;
    }
    static void Open(TExplorerForm& picker, const QString& name)
    {
        const int row = RowOf(picker, name);
        // An ASSERT in a helper returns only from the helper, not the test. The message lists the
        // rows that were there.
        ASSERT_GE(row, 0) << name.toStdString() << " in " << Names(picker).join(", ").toStdString();
        picker.FileBrowserListItemClick(row);
    }
    static void Type(TExplorerForm& picker, const QString& text)
    {
        picker.FileBrowserPathEdit()->setText(text);
        // Setting the text and then calling FileBrowserPathEntered stands for typing the path and
        // confirming it.
        picker.FileBrowserPathEntered();
    }

    // Download and OnStick are the full paths of the s3db files, compared against Told.
    QString UserHome, Media, Download, OnStick;
    QStringList Told;

private:
    QByteArray FOldHome, FOldConfig;
};

} // namespace

TEST_F(PickerFoldersTest, ThePlacesHoldTheUsersFoldersAndTheMediaRoots)
{
    const QStringList places = TFileBrowser::Places();
    // Besides the user's folders and the media root, the places include the data folder, the
    // documents folder and the file system root.
    for (const QString& place : {UserHome, UserHome + "/Downloads", UserHome + "/Desktop", Media,
                                 AppPaths::DataFolder(), AppPaths::DocumentsDir(), QStringLiteral("/")})
        EXPECT_TRUE(places.contains(place)) << place.toStdString();
    // a media root that does not exist is no place
    TFileBrowser::SetMediaRoots({Media, Home.Root() + "/no-media"});
    EXPECT_FALSE(TFileBrowser::Places().contains(Home.Root() + "/no-media"));
}

TEST_F(PickerFoldersTest, BackLeadsFromTheDataFolderToADownloadAndAStick)
{
    auto picker = Picker();
    // Two backs lead from the backups folder to the data folder and then, because that is a place,
    // to the places.
    picker->FileBrowserBackBtnClick();
    picker->FileBrowserBackBtnClick();
    ASSERT_TRUE(picker->CurrentPath().isEmpty()) << "the places";

    Open(*picker, "Downloads");
    EXPECT_EQ(picker->CurrentPath(), UserHome + "/Downloads");
    // The .txt file in Downloads is hidden by the s3db filter.
    EXPECT_EQ(Names(*picker), QStringList{"backup-2024.s3db"}) << "only the files of the road";
    Open(*picker, "backup-2024.s3db");
    EXPECT_EQ(Told, QStringList{Download});

    // Downloads is a place, so one back returns to the places, where the media root's row is named
    // after its folder.
    picker->FileBrowserBackBtnClick();
    Open(*picker, "media");
    Open(*picker, "user");
    Open(*picker, "STICK");
    EXPECT_EQ(Names(*picker), QStringList{"vault.s3db"});
    Open(*picker, "vault.s3db");
    EXPECT_EQ(Told, (QStringList{Download, OnStick}));

    // and up again, one folder at a time
    picker->FileBrowserBackBtnClick();
    EXPECT_EQ(picker->CurrentPath(), Media + "/user");
    picker->FileBrowserBackBtnClick();
    EXPECT_EQ(picker->CurrentPath(), Media);
    picker->FileBrowserBackBtnClick();
    EXPECT_TRUE(picker->CurrentPath().isEmpty());
    EXPECT_TRUE(picker->isVisible());
}

TEST_F(PickerFoldersTest, ATypedPathIsListedOrChosen)
{
    // %H the user's home, %M the media root, %B the backups folder the picker opens at
    const struct {
        // The typed text; only %M is replaced before typing, so "~" must be expanded by the picker
        // itself.
        const char* typed;
        // Compared after fill, which cleans the path, so %B/../Data becomes the resolved folder.
        const char* listed; // the folder listed afterwards (empty: the places)
        const char* told;   // the file handed to the caller
        const char* message; // the answer below the path
    } cases[] = {
        {"~/Downloads", "%H/Downloads", "", ""},
        {"~/Downloads/backup-2024.s3db", "%H/Downloads", "%H/Downloads/backup-2024.s3db", ""},
        {"%M/user/STICK/", "%M/user/STICK", "", ""},
        {"  %M/user/STICK/vault.s3db  ", "%M/user/STICK", "%M/user/STICK/vault.s3db", ""},
        {"../Data", "%B/../Data", "", ""}, // relative to the folder shown
        {"%M/user/STICK/photo.png", "%B", "", "Only s3db files can be chosen here"},
        {"~/Downloads/notes.txt", "%B", "", "Only s3db files can be chosen here"},
        {"%M/nowhere", "%B", "", "No folder or file of that name"},
        {"", "", "", ""},
    };
    // The backups folder the picker opens at; rejected or missing paths leave it listed.
    const QString backups = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    const auto fill = [&](const char* text) {
        // Replaces all three markers and cleans the path, so the expected value matches a resolved
        // path.
        return QDir::cleanPath(QString::fromUtf8(text).replace("%H", UserHome).replace("%M", Media).replace("%B", backups));
    };
    QDir().mkpath(AppPaths::DatabaseDir());
    for (const auto& c : cases) {
        Told.clear();
        // A fresh picker and a cleared Told for each case keep one case from affecting the next.
        auto picker = Picker();
        Type(*picker, QString::fromUtf8(c.typed).replace("%M", Media));
        // An empty listed value means the places, where CurrentPath is empty.
        EXPECT_EQ(picker->CurrentPath(), QString(c.listed).isEmpty() ? QString() : fill(c.listed)) << c.typed;
        EXPECT_EQ(Told.join(""), QString(c.told).isEmpty() ? QString() : fill(c.told)) << c.typed;
        EXPECT_EQ(picker->PathMessage(), QString::fromUtf8(c.message)) << c.typed;
        // The message line is visible exactly when a message is expected.
        EXPECT_EQ(picker->FileBrowserPathMessage()->isVisible(), c.message[0] != 0) << c.typed;
        EXPECT_FALSE(picker->IsBaseHintVisible()) << c.typed;
    }
    // from the places a relative path starts at the home folder
    auto picker = Picker();
    // Two backs lead to the places, where CurrentPath is empty. A relative path typed there is
    // resolved against the user's home: "Desktop" becomes UserHome/Desktop.
    picker->FileBrowserBackBtnClick();
    picker->FileBrowserBackBtnClick();
    Type(*picker, QStringLiteral("Desktop"));
    EXPECT_EQ(picker->CurrentPath(), UserHome + "/Desktop");
}

TEST_F(PickerFoldersTest, PickerWithAPathRendered)
{
    auto picker = Picker();
    Type(*picker, Media + "/user/STICK");
    EXPECT_FALSE(qm::test::SaveScreenshot(picker.get(), QStringLiteral("ExplorerForm_stick")).isEmpty());
    picker->FileBrowserBackBtnClick();
    picker->FileBrowserBackBtnClick();
    // Three backs from the stick: to Media/user, to the media root, then to the places.
    picker->FileBrowserBackBtnClick();
    EXPECT_FALSE(qm::test::SaveScreenshot(picker.get(), QStringLiteral("ExplorerForm_places")).isEmpty());
}

namespace {

// The row of the picker as the list draws it.
QImage DrawnRow(const TExplorerForm& picker, int row)
{
    QListWidget* list = picker.FileBrowserList();
    // Only the row's own rectangle of the viewport is grabbed, so two grabs of the same row can be
    // compared pixel for pixel.
    const QRect r = list->visualItemRect(list->item(row));
    return list->viewport()->grab(r).toImage();
}

// The same row drawn with another name in it.
QImage RowDrawnWithName(const TExplorerForm& picker, int row, const QString& name)
{
    QListWidget* list = picker.FileBrowserList();
    QListWidgetItem* item = list->item(row);
    const QString kept = item->text();
    // The text is changed only for the grab and put back afterwards, so the row and later lookups
    // by name keep the real name.
    item->setText(name);
    const QImage drawn = DrawnRow(picker, row);
    item->setText(kept);
    return drawn;
}

// The picker as the screen shows it with the tooltip open over the row:
// the window's picture with the tooltip's drawn below the row's middle.
void SaveWithToolTip(TExplorerForm& picker, const QRect& row, const QString& name)
{
    QWidget* tip = nullptr;
    // Picks the visible Qt tooltip window among the top-level widgets; if several are visible, the
    // last one found is used.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    ASSERT_NE(tip, nullptr);
    QImage shot = picker.grab().toImage();
    // the row's middle in the window: the list lies in the scaled page
    QListWidget* list = picker.FileBrowserList();
    auto* view = picker.findChild<TScaledArea*>();
    ASSERT_NE(view, nullptr);
    // The list sits in a page embedded in a graphics scene, so the row's centre is mapped from
    // viewport to page, through the proxy into the scene, into the view, and then into the window.
    const QPoint inPage = list->viewport()->mapTo(view->Page(), row.center());
    const QPoint inView = view->mapFromScene(view->Page()->graphicsProxyWidget()->mapToScene(inPage));
    // Multiplied by the device pixel ratio because the grabbed image counts device pixels, not
    // widget pixels.
    const QPoint inWindow = view->mapTo(&picker, inView) * shot.devicePixelRatio();
    // a tooltip is a window of its own: it may reach past the picker's edge
    const QImage tipShot = tip->grab().toImage();
    // The tooltip is centred on the row's middle and clamped at the left edge. The canvas widens
    // when the tooltip reaches past the right edge, and the extra space stays black.
    const int left = std::max(0, inWindow.x() - tipShot.width() / 2);
    QImage canvas(std::max(shot.width(), left + tipShot.width()), shot.height(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.drawImage(0, 0, shot);
    // Drawn 16 pixels below the row's middle.
    p.drawImage(left, inWindow.y() + 16, tipShot);
    p.end();
    shot = canvas;
    const QString dir = qm::test::BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace

TEST_F(ExplorerFormTest, NamesKeepTheirCaseInTheListAndOnScreen)
{
    const QString dir = Home.Root() + QStringLiteral("/cased");
    // A folder name with non-ASCII letters, plus two folders that differ only in case.
    QDir().mkpath(dir + QStringLiteral("/\u00DCn\u00EFc\u00F8d\u00E9"));
    QDir().mkpath(dir + QStringLiteral("/photos"));
    QDir().mkpath(dir + QStringLiteral("/Photos"));
    Touch(dir + QStringLiteral("/Holiday.PNG"), 1);

    TExplorerForm picker;
    // ShowListing shows the picker at its design size, so rows have geometry to grab.
    ShowListing(picker, dir);
    const QStringList names = Names(picker);
    // two folders that differ only in case stay two rows that can be told apart
    EXPECT_TRUE(names.contains(QStringLiteral("photos")) && names.contains(QStringLiteral("Photos"))) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Holiday.PNG")));
    const int row = RowOf(picker, QStringLiteral("\u00DCn\u00EFc\u00F8d\u00E9"));
    ASSERT_GE(row, 0) << names.join(", ").toStdString();

    // the bold name on the screen is the folder's own, not a lower-cased one
    const QImage shown = DrawnRow(picker, row);
    // Drawing the row with its own name gives the same pixels, but drawing it with the first
    // letter in another case does not, so the screen shows the name's real case.
    EXPECT_EQ(shown, RowDrawnWithName(picker, row, QStringLiteral("\u00DCn\u00EFc\u00F8d\u00E9")));
    EXPECT_NE(shown, RowDrawnWithName(picker, row, QStringLiteral("\u00FCn\u00EFc\u00F8d\u00E9")));
    EXPECT_FALSE(qm::test::SaveScreenshot(&picker, QStringLiteral("ExplorerForm_cased_names")).isEmpty());
}

// A name too long for its row is shortened in the middle, as the import
// question shortens it: its beginning and its extension both show, and the
// row's tooltip gives the whole name. A name that fits has no tooltip.
TEST_F(ExplorerFormTest, ALongNameIsShortenedInTheMiddleWithTheWholeNameAsTooltip)
{
    const QString dir = Home.Root() + QStringLiteral("/long");
    // Both names are too long for a 360-wide row; short.qmf fits.
    const QString longPicture = QStringLiteral("holiday-2024-at-the-lake-with-the-whole-family-and-the-dog-DSC01234.png");
    const QString longPack = QStringLiteral("faces-of-the-whole-family-from-the-summer-holiday-of-2024-final.qmf");
    QDir().mkpath(dir);
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(0x4A, 0x90, 0xC0));
    ASSERT_TRUE(picture.save(dir + QLatin1Char('/') + longPicture));
    Touch(dir + QLatin1Char('/') + longPack, 1);
    Touch(dir + QStringLiteral("/short.qmf"), 2);

    TExplorerForm picker;
    ShowListing(picker, dir);
    QListWidget* list = picker.FileBrowserList();
    for (const QString& name : {longPicture, longPack}) {
        SCOPED_TRACE(name.toStdString());
        const int row = RowOf(picker, name);
        ASSERT_GE(row, 0);
        // ShownName and ToolTipFor work from the row rectangle and the model index, the same
        // inputs the delegate has when it paints.
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        const QString shown = TFileBrowserDelegate::ShownName(rect, index);
        // The shortened text contains an ellipsis and keeps the first 6 characters and the last 8,
        // so the end of the name and its extension stay visible.
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(name.left(6))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(name.right(8))) << shown.toStdString();
        // the row on the screen shows that text: drawn with it, it is the same
        EXPECT_EQ(DrawnRow(picker, row), RowDrawnWithName(picker, row, shown));
        EXPECT_EQ(TFileBrowserDelegate::ToolTipFor(rect, index), name);

        // hovering the row shows the tooltip
        const QPoint at = rect.center();
        // A tooltip event at the row's centre, with both local and global positions, stands in for
        // hovering over the row.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), name);
        if (name == longPicture)
            SaveWithToolTip(picker, rect, QStringLiteral("ExplorerForm_long_name_tooltip"));
        // Hidden so the next name starts with no tooltip open.
        QToolTip::hideText();
    }
    const int row = RowOf(picker, QStringLiteral("short.qmf"));
    const QModelIndex index = list->model()->index(row, 0);
    EXPECT_EQ(TFileBrowserDelegate::ShownName(list->visualRect(index), index), QStringLiteral("short.qmf"));
    // A name that fits is shown unchanged and has no tooltip.
    EXPECT_TRUE(TFileBrowserDelegate::ToolTipFor(list->visualRect(index), index).isEmpty());
}

// A typed path that leads nowhere is answered on the line below the path;
// the folder listed stays. Editing the path, or listing a folder, takes the
// answer away.
TEST_F(PickerFoldersTest, AMissingTypedPathIsAnsweredBelowThePath)
{
    auto picker = Picker();
    picker->resize(360, 615);
    const QString backups = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    Touch(backups + QStringLiteral("/260101120000.s3db"), 5);
    // Re-listed after the new backup file was touched, so the listing includes it.
    picker->SetCustomPath(backups);
    Type(*picker, Media + QStringLiteral("/user/NO-SUCH-STICK"));
    EXPECT_EQ(picker->PathMessage(), QStringLiteral("No folder or file of that name"));
    EXPECT_EQ(picker->CurrentPath(), backups);
    // The failed path changes neither CurrentPath nor the listing, and the typed text stays in the
    // path line.
    EXPECT_EQ(Names(*picker), QStringList{"260101120000.s3db"});
    EXPECT_EQ(picker->FileBrowserPathEdit()->text(), Media + QStringLiteral("/user/NO-SUCH-STICK"));
    EXPECT_FALSE(qm::test::SaveScreenshot(picker.get(), QStringLiteral("ExplorerForm_missing_path")).isEmpty());

    // a key typed into the path takes the answer away
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // Any key sent to the path line clears the message and hides its label.
    QCoreApplication::sendEvent(picker->FileBrowserPathEdit(), &press);
    EXPECT_TRUE(picker->PathMessage().isEmpty());
    EXPECT_FALSE(picker->FileBrowserPathMessage()->isVisible());

    // so does a folder listed
    Type(*picker, QStringLiteral("/no/such/folder"));
    EXPECT_FALSE(picker->PathMessage().isEmpty());
    Type(*picker, Media + QStringLiteral("/user/STICK"));
    EXPECT_TRUE(picker->PathMessage().isEmpty());
    EXPECT_EQ(picker->CurrentPath(), Media + QStringLiteral("/user/STICK"));
}
