#include "ModalAnswer.h"
#include "PictureBytes.h"
#include "Screenshot.h"
#include "core/ui/DialogForm.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "pictures/compare/CompareForm.h"
#include "pictures/compare/CompareWindow.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/editor/AcquirePage.h"
#include "pictures/faces/FacesWindowService.h"
#include "pictures/impexp/FacesImportPageService.h"
#include "pictures/impexp/ImpExpGridView.h"
#include "pictures/impexp/ImpExpPage.h"
#include "pictures/packs/FacePackWriter.h"
#include "tests/core/storage/StorageTestUtil.h"
#include "tests/pictures/faces/FacesFixture.h"
#include "tests/pictures/packs/PackFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QTimer>
#include <zip.h>

using namespace qm;
using namespace qm::test;

namespace {

class ImpExpPageTest : public FacesFixture {
protected:
    void SetUp() override
    {
        FacesFixture::SetUp();
        Model::LibraryManager().LoadUserSplashScreenSettings();
        TBaseMainForm::Ask = [this](QWidget*, const QString& q) {
            Questions << q;
            return Answers.isEmpty() ? int(mrNo) : Answers.takeFirst();
        };
        FAskNoFirst = TBaseMainForm::AskNoFirst;
        TBaseMainForm::AskNoFirst = TBaseMainForm::Ask;
        SetFileTransferService(std::make_unique<TRecordingTransfer>(Sent));
        SetPlainMessageSink([this](const QString& m) { Messages << m; });
    }
    void TearDown() override
    {
        delete BaseMainForm.data();
        Service.reset();
        TBaseMainForm::Ask = [](QWidget*, const QString&) { return int(mrNo); };
        TBaseMainForm::AskNoFirst = FAskNoFirst;
        SetFileTransferService(nullptr);
        SetPlainMessageSink({});
        FacesFixture::TearDown();
    }
    TBaseMainForm& Window()
    {
        if (!Service)
            Service = std::make_unique<TFacesWindowService>();
        return TFacesWindowService::Window();
    }
    TImpExpPage& Page()
    {
        TBaseMainForm& w = Window();
        w.SelectTab(w.ImpExpTab());
        return *w.ImpExpPage();
    }
    // A pack of count drawn faces tagged WMEY, in the Documents folder
    // (other faces for another seed).
    QString WritePack(int count, const QString& name = "faces.qmf", quint32 seed = 5)
    {
        const QString path = Home.Documents() + "/" + name;
        TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, path);
        EXPECT_TRUE(writer.Open());
        TDecoyGenerator drawn(seed);
        for (int i = 0; i < count; ++i)
            writer.Add(i + 1, "WMEY", drawn.Generate(i).Image);
        EXPECT_TRUE(writer.Close());
        return path;
    }
    // The list index in each cell, row by row ("-" for an empty cell).
    QStringList Cells()
    {
        QStringList rows;
        const TGridColumns& cells = Model::LibraryManager().ImpExpArray;
        for (size_t r = 0; r < cells[0].size(); ++r) {
            QStringList row;
            for (int c = 0; c < 4; ++c)
                row << (cells[size_t(c)][r].idx < 0 ? QString("-") : QString::number(cells[size_t(c)][r].idx));
            rows << row.join(' ');
        }
        return rows;
    }
    void Mouse(QEvent::Type type, int column, int row, QPointF offset = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        TImpExpGridView* grid = Page().Grid();
        const QPointF pos = grid->CellRect(column, row).center() + offset;
        QMouseEvent e(type, pos, grid->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QCoreApplication::sendEvent(grid, &e);
    }
    void Tap(int column, int row, QPointF releaseOffset = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, column, row, {}, mods);
        Mouse(QEvent::MouseButtonRelease, column, row, releaseOffset, mods);
    }
    bool Visible(const char* button) { return Page().Button(button)->isVisibleTo(&Page()); }

    std::unique_ptr<TFacesWindowService> Service;
    QStringList Questions;
    QList<int> Answers;
    QStringList Sent;
    QStringList Messages;
    std::function<int(QWidget*, const QString&)> FAskNoFirst; // the program's own
};

TEST_F(ImpExpPageTest, BrowsingPlacesTheLastFaceFirst)
{
    const struct {
        int Faces;
        QStringList Rows;
    } cases[] = {{9, {"8 7 6 5", "4 3 2 1", "0 - - -"}}, {0, {}}, {4, {"3 2 1 0"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Faces);
        DM.UserDB().Exec("DELETE FROM USERIMAGE");
        InsertFaces(1, c.Faces);
        Load();
        TImpExpPage& page = Page();
        page.CommunitylLRectanleClick();
        EXPECT_EQ(Cells(), c.Rows);
        EXPECT_EQ(page.Model().GridName(), "community");
        EXPECT_EQ(page.InmExptSelCountLabel()->text(), "0 faces selected");
        // browsing offers export and compare, not the import buttons
        EXPECT_TRUE(Visible("ExportSelBtn"));
        EXPECT_TRUE(Visible("CompareBtn"));
        EXPECT_FALSE(Visible("AlShareSelAllBtn"));
        page.PersonalLRectanleClick();
    }
}

TEST_F(ImpExpPageTest, ATapIsARelease10AwayAtMost)
{
    InsertFaces(0, 6);
    Load();
    TImpExpPage& page = Page();
    const struct {
        QPointF Offset;
        bool Toggles;
    } cases[] = {{{10, 10}, true}, {{11, 0}, false}, {{0, 11}, false}, {{-10, -10}, true}, {{0, 0}, true}};
    for (const auto& c : cases) {
        const bool before = page.Model().IsSelected(1, 0);
        Tap(1, 0, c.Offset);
        EXPECT_EQ(page.Model().IsSelected(1, 0) != before, c.Toggles) << c.Offset.x() << "," << c.Offset.y();
    }
    EXPECT_EQ(page.InmExptSelCountLabel()->text(), "1 faces selected");
}

TEST_F(ImpExpPageTest, ImportingTwoOfFivePickedFaces)
{
    InsertFaces(0, 2);
    Load();
    const QString pack = WritePack(5);
    TBaseMainForm& w = Window();
    TImpExpPage& page = Page();
    ASSERT_TRUE(page.ImportZIPFile(pack));
    EXPECT_EQ(w.ActiveTab(), w.ImpExpTab());
    EXPECT_EQ(page.Model().GridName(), "import");
    EXPECT_EQ(Cells(), (QStringList{"4 3 2 1", "0 - - -"}));
    EXPECT_TRUE(Visible("AlShareSelAllBtn"));
    EXPECT_TRUE(Visible("AlShareRejAllBtn"));
    EXPECT_TRUE(Visible("AlShareImpAllBtn"));
    EXPECT_FALSE(Visible("ExportSelBtn"));
    EXPECT_FALSE(Visible("CompareBtn"));
    SaveScreenshot(&w, "impexp-importing");

    Tap(0, 0);
    Tap(2, 0);
    EXPECT_EQ(page.InmExptSelCountLabel()->text(), "2 faces selected");
    Answers = {mrNo};
    page.ImportSelBtnClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0 AND IMAGETAG = 'WME'"), 2);
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 4);
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
    EXPECT_EQ(page.Model().GridName(), "personal");
    EXPECT_EQ(Questions, QStringList{"Delete source file?"});
    EXPECT_TRUE(QFileInfo::exists(pack)); // No keeps it
    EXPECT_FALSE(w.IsAddTabPrepared());

    // A later import from another source does not ask about it again.
    const QString second = WritePack(1, "second.qmf");
    ASSERT_TRUE(page.ImportZIPFile(second));
    Answers = {mrYes};
    page.AlShareSelAllBtnClick(); // Choose All
    EXPECT_EQ(Questions, (QStringList{"Delete source file?", "Delete source file?"}));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(pack));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 5);
}

// Faces shared from the vault and handed back: whatever list they are to
// join, the vault holds them already (in either list), and none is stored
// a second time.
TEST_F(ImpExpPageTest, APackOfFacesTheVaultHoldsIsNotStoredAgain)
{
    InsertFaces(0, 12);
    InsertFaces(1, 3);
    Load();
    TBaseMainForm& w = Window();
    // Share all own faces through the Add page, as the user does.
    w.SelectTab(w.AddTab());
    w.PageModel().Grid(catPersonal).SetAllSelected(true);
    Answers = {mrNo}; // "Send file ?"
    w.AddTabShareBtnClick();
    const QStringList packs = QDir(Home.Documents() + "/Quillmere/QMPics").entryList({"*.qmf"});
    ASSERT_EQ(packs.size(), 1);
    const QString ownPack = Home.Documents() + "/Quillmere/QMPics/" + packs.first();
    // The look-alikes as a pack of their own.
    const QString lookAlikePack = Home.Documents() + "/lookalikes.qmf";
    {
        TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, lookAlikePack);
        ASSERT_TRUE(writer.Open());
        for (int i = 0; i < Model::LibraryManager().GetCommunityCount(); ++i)
            writer.Add(i, "WMEY", Model::LibraryManager().GetCommunityByIndex(i)->GetImage());
        ASSERT_TRUE(writer.Close());
    }
    const struct {
        const char* Case;
        QString Pack;
        TCurrentAddTabMode Target;
        int LeftOut;
    } cases[] = {
        {"own faces as look-alikes", ownPack, catCommunity, 12},
        {"own faces as own faces", ownPack, catPersonal, 12},
        {"look-alikes as own faces", lookAlikePack, catPersonal, 3},
    };
    TImpExpPage& page = Page();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        w.SetCurrentAddTabMode(c.Target);
        EXPECT_FALSE(page.ImportZIPFile(c.Pack));
        EXPECT_EQ(page.Model().LeftOutKnown(), c.LeftOut);
        EXPECT_EQ(page.PackNotReadText(), "Every face of this pack is in the vault already.");
        EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 15);
    }
    // A pack with new faces beside them brings the new ones only.
    const QString mixed = Home.Documents() + "/mixed.qmf";
    {
        TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, mixed);
        ASSERT_TRUE(writer.Open());
        for (int i = 0; i < 12; ++i)
            writer.Add(i, "WMEY", Model::LibraryManager().GetPersonalByIndex(i)->GetImage());
        TDecoyGenerator drawn(5);
        for (int i = 0; i < 2; ++i)
            writer.Add(100 + i, "WMEY", drawn.Generate(i).Image);
        // a second copy of a new face counts once
        writer.Add(102, "WMEY", drawn.Generate(0).Image);
        ASSERT_TRUE(writer.Close());
    }
    w.SetCurrentAddTabMode(catCommunity);
    ASSERT_TRUE(page.ImportZIPFile(mixed));
    EXPECT_EQ(page.Model().LeftOutKnown(), 13);
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 2);
    EXPECT_EQ(page.Model().MarkedCount(), 0);
    Answers = {mrNo}; // keep the pack
    page.AlShareSelAllBtnClick();
    EXPECT_EQ(Questions.last(), "Delete source file?");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 1"), 5);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 17);
}

// Faces close to a face of the other list are marked on the page, and
// taking them asks first: as decoys beside the user's own faces (or the
// other way round) they would make the challenge a guess.
TEST_F(ImpExpPageTest, NearCopiesOfTheOtherListAreMarkedAndAsked)
{
    InsertFaces(0, 4);
    Load();
    TBaseMainForm& w = Window();
    TImpExpPage& page = Page();
    // Two own faces cut a little narrower, and two faces of no one here.
    const QString pack = Home.Documents() + "/near.qmf";
    {
        TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, pack);
        ASSERT_TRUE(writer.Open());
        for (int i = 0; i < 2; ++i) {
            const QImage own = Model::LibraryManager().GetPersonalByIndex(i)->GetImage();
            writer.Add(i, "WMEY", own.copy(6, 6, own.width() - 12, own.height() - 12));
        }
        TDecoyGenerator drawn(5);
        for (int i = 0; i < 2; ++i)
            writer.Add(10 + i, "WMEY", drawn.Generate(i).Image);
        ASSERT_TRUE(writer.Close());
    }
    const auto marks = [&page] {
        QString row;
        for (int column = 0; column < 4; ++column)
            row += page.Model().IsMarked(column, 0) ? '!' : '.';
        return row;
    };
    const auto note = [&page] { return page.findChild<QLabel*>("ImportNote")->text(); };
    w.SetCurrentAddTabMode(catCommunity);
    ASSERT_TRUE(page.ImportZIPFile(pack));
    // the last face of the list first: the two cut copies are on the right
    EXPECT_EQ(marks(), "..!!");
    EXPECT_EQ(note(), "4 faces waiting; 2 marked (!) look like your own faces");
    Tap(3, 0); // a marked face picked: both frames
    SaveScreenshot(&w, "impexp-near-copies-marked");
    // As own faces they stand beside no look-alike: nothing is marked.
    page.PersonalLRectanleClick();
    EXPECT_EQ(marks(), "....");
    EXPECT_EQ(note(), "4 faces waiting: pick the ones to keep");
    page.CommunitylLRectanleClick();

    // No: the marked faces stay out, the others are taken.
    const QString question =
        "2 of the chosen faces look like your own faces (marked). As LookALikes they would be shown as decoys beside "
        "your faces, and the challenge would become a guess. Take them anyway? No leaves them out.";
    Answers = {mrNo, mrNo};
    page.AlShareSelAllBtnClick();
    EXPECT_EQ(Questions, (QStringList{question, "Delete source file?"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 1"), 2);
    // Only the picks that are marked are asked about.
    Questions.clear();
    ASSERT_TRUE(page.ImportZIPFile(pack));
    EXPECT_EQ(page.Model().LeftOutKnown(), 2); // taken before
    EXPECT_EQ(marks(), "!!..");
    Tap(0, 0);
    Answers = {mrYes, mrNo};
    page.ImportSelBtnClick();
    EXPECT_EQ(Questions, (QStringList{"One of the chosen faces looks like one of your own faces (marked). As a LookALike "
                                      "it would be shown as a decoy beside your face, and the challenge would become a "
                                      "guess. Take it anyway? No leaves it out.",
                                      "Delete source file?"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 1"), 3);

    // The other way round: a copy of a look-alike marked before it becomes
    // an own face.
    Questions.clear();
    const QString back = Home.Documents() + "/back.qmf";
    {
        TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, back);
        ASSERT_TRUE(writer.Open());
        const QImage lookAlike = Model::LibraryManager().GetCommunityByIndex(0)->GetImage();
        writer.Add(1, "WMEY", lookAlike.copy(4, 4, lookAlike.width() - 8, lookAlike.height() - 8));
        ASSERT_TRUE(writer.Close());
    }
    w.SetCurrentAddTabMode(catPersonal);
    ASSERT_TRUE(page.ImportZIPFile(back));
    EXPECT_EQ(marks(), "!...");
    EXPECT_EQ(note(), "1 face waiting; 1 marked (!) looks like your LookALikes");
    page.CommunitylLRectanleClick(); // as a look-alike it is marked no more
    EXPECT_EQ(marks(), "....");
    EXPECT_EQ(note(), "1 face waiting: pick it to keep it");
    page.PersonalLRectanleClick();
    EXPECT_EQ(marks(), "!...");
    Answers = {mrNo, mrNo};
    page.AlShareSelAllBtnClick();
    EXPECT_TRUE(Questions.first().startsWith("One of the chosen faces looks like one of your LookALikes (marked). As a "
                                             "Familiar face it would be shown beside its look-alike decoy"))
        << Questions.first().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0"), 4);
}

// The question before marked faces are taken, in the shared question
// window as the user sees it.
TEST_F(ImpExpPageTest, ScreenshotOfTheMarkedFacesQuestion)
{
    TImpExpPage& page = Page();
    page.CommunitylLRectanleClick();
    bool yesFirst = true;
    test::WhenShown<TDialogForm>([&yesFirst](TDialogForm* question) {
        question->TextAnimation()->setCurrentTime(question->TextAnimation()->duration());
        QCoreApplication::processEvents();
        yesFirst = question->FYesChecked;
        EXPECT_LE(question->TextLabel()->sizeHint().height(), question->TextLabel()->height());
        SaveScreenshot(question, "impexp-marked-faces-question");
        question->SaveBtnClick(); // confirmed as it stands
    });
    // No is chosen first: a quick confirm leaves the marked faces out.
    EXPECT_EQ(FAskNoFirst(&Window(), page.Model().MarkedQuestion(12)), int(mrNo));
    EXPECT_FALSE(yesFirst);
}

// The progress of an import as the progress window shows it.
TEST(ImpExpModelProgressTest, ImportedKOfTheWaitingFaces)
{
    TTempHome home;
    TMainDM dm;
    home.WriteLibrary(4);
    ASSERT_TRUE(dm.DataModuleCreate());
    {
        TFacesPageModel faces(Model::LibraryManager());
        QStringList texts;
        TImpExpHooks hooks;
        hooks.Progress = [&](const QString& t, int) { texts << t; };
        hooks.Ask = [](const QString&) { return int(mrNo); };
        TImpExpModel model(faces, hooks);
        for (int i = 0; i < 5; ++i) {
            auto face = std::make_shared<TImageObject>();
            face->SetAType(iotUser);
            face->SetImage(SolidImage(20, 20, QColor::fromHsv(i * 60, 200, 200))); // five faces, not one
            Model::LibraryManager().ForImport().push_back(face);
        }
        model.SetCurrentImpExpMode(catPersonal);
        Model::LibraryManager().ImpExpArray[1][0].selected = true;
        Model::LibraryManager().ImpExpArray[0][1].selected = true;
        EXPECT_EQ(model.ImportSelected(), 2);
        EXPECT_EQ(texts, (QStringList{"Opening Album", "Imported 1 of 5 faces", "Imported 2 of 5 faces", ""}));
        // With nothing waiting the progress window opens and closes.
        texts.clear();
        EXPECT_EQ(model.ImportSelected(), 0);
        EXPECT_EQ(texts, (QStringList{"Opening Album", ""}));
    }
    Model::FreeLibraryManager();
    dm.BeforeExit();
}

TEST_F(ImpExpPageTest, AFaceThatCannotBeStoredIsNotListed)
{
    InsertFaces(0, 1);
    Load();
    DM.UserDB().Exec("CREATE TRIGGER NO_INSERT BEFORE INSERT ON USERIMAGE BEGIN SELECT RAISE(ABORT, 'full'); END");
    TImpExpPage& page = Page();
    ASSERT_TRUE(page.ImportZIPFile(WritePack(3)));
    page.AlShareSelAllBtnClick();
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 1);
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
    EXPECT_EQ(Cells(), QStringList{"0 - - -"});
    EXPECT_EQ(Shown.size(), 3); // each failed store was said
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 1);
}

TEST_F(ImpExpPageTest, ShiftShortcutsOnTheTopCorners)
{
    InsertFaces(0, 3);
    Load();
    TImpExpPage& page = Page();
    // While browsing, Shift on the top left cell only selects all.
    Tap(0, 0, {}, Qt::ShiftModifier);
    EXPECT_EQ(page.Model().SelectedCount(), 3);
    EXPECT_TRUE(page.Model().IsSelected(0, 0)); // the release toggled nothing
    Tap(1, 0);                                   // the next plain tap toggles
    EXPECT_EQ(page.Model().SelectedCount(), 2);

    // With faces waiting it imports them all.
    ASSERT_TRUE(page.ImportZIPFile(WritePack(2)));
    Answers = {mrNo};
    Tap(0, 0, {}, Qt::ShiftModifier);
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 5);
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);

    // Shift on the top right asks to delete every face of the list, even
    // while faces wait; No changes nothing, a failing delete keeps them.
    ASSERT_TRUE(page.ImportZIPFile(WritePack(2, "third.qmf", 6)));
    Questions.clear();
    Answers = {mrNo};
    Tap(3, 0, {}, Qt::ShiftModifier);
    EXPECT_EQ(Questions, QStringList{"Delete all Familiar Faces?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 5);
    FailDeletes();
    Answers = {mrYes};
    Tap(3, 0, {}, Qt::ShiftModifier);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 5);
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 5);
    EXPECT_EQ(Shown.size(), 1);
    DM.UserDB().Exec("DROP TRIGGER NO_DELETE");
    Answers = {mrYes};
    Tap(3, 0, {}, Qt::ShiftModifier);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 0);
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 0);
}

TEST_F(ImpExpPageTest, RejectAllAndCancel)
{
    InsertFaces(0, 1);
    Load();
    TBaseMainForm& w = Window();
    TImpExpPage& page = Page();
    const QString pack = WritePack(2);
    ASSERT_TRUE(page.ImportZIPFile(pack));
    Answers = {mrYes};
    page.AlShareRejAllBtnClick();
    EXPECT_EQ(Questions, QStringList{"Delete source file?"});
    EXPECT_FALSE(QFileInfo::exists(pack));
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
    EXPECT_EQ(page.Model().GridName(), "personal");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 1);
    // Cancel while browsing goes back to the Add page.
    page.ImpExpUndoBtnClick();
    EXPECT_EQ(w.ActiveTab(), w.AddTab());
    // The back arrow while faces wait drops them and browses Familiar.
    ASSERT_TRUE(page.ImportZIPFile(WritePack(2, "again.qmf")));
    w.NavLeftBtnClick(false);
    EXPECT_EQ(w.ActiveTab(), w.ImpExpTab());
    EXPECT_EQ(page.Model().GridName(), "personal");
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
}

TEST_F(ImpExpPageTest, HostileOrForeignPacksImportNothing)
{
    InsertFaces(0, 1);
    Load();
    const QString path = Home.Documents() + "/bad.qmf";
    const QByteArray png = SolidPng(8, 8);
    const std::function<bool()> packs[] = {
        [&] { return WriteRawZip(path, {{"a.jpg", png}, {"images_tags.txt", "a.jpg \\ W\r\n"}}, "other"); },
        [&] { return WriteRawZip(path, {{"a.jpg", png}}, PackPassword()); },
        [&] { return WriteRawZip(path, {{"a.jpg", "no picture"}, {"images_tags.txt", "a.jpg \\ W\r\n"}}, PackPassword()); },
        [&] {
            WriteFile(path, "not a zip");
            return true;
        },
    };
    TImpExpPage& page = Page();
    for (const auto& make : packs) {
        ASSERT_TRUE(make());
        EXPECT_FALSE(page.ImportZIPFile(path));
        EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM USERIMAGE"), 1);
    }
}

// A pack of ours beyond a limit of the reader says which limit, with its
// figure, where a file that is no pack says it is none; a pack of which
// only some pictures are beyond a limit reads the others and says how many
// were left out, and why.
TEST_F(ImpExpPageTest, APackBeyondALimitNamesTheLimit)
{
    Load();
    TBaseMainForm& w = Window();
    const QString path = Home.Documents() + "/big.qmf";
    const QByteArray big = PngHeaderOnly(8000, 5000);
    const QString pictureLimit = "the picture is 8000 x 5000 pixels, more than 32 megapixels";
    const struct {
        const char* Case;
        std::function<bool()> Make;
        const char* Message; // empty: read
        int Read;
    } cases[] = {
        {"pictures over the pixel limit",
         [&] {
             return WriteRawZip(path, {{"a.jpg", big}, {"b.jpg", big}, {"images_tags.txt", "a.jpg \\ W\r\nb.jpg \\ W\r\n"}},
                                PackPassword());
         },
         "No face of this pack was read: the picture is 8000 x 5000 pixels, more than 32 megapixels.", 0},
        {"an index over 1 MiB",
         [&] {
             return WriteRawZip(path, {{"a.jpg", SolidPng(8, 8)}, {"images_tags.txt", QByteArray((1 << 20) + 1, 'x')}},
                                PackPassword());
         },
         "No face of this pack was read: the tag file is larger than the 1 MiB a pack's tag file may be.", 0},
        {"one picture over the limit beside one within",
         [&] {
             return WriteRawZip(path, {{"a.jpg", big}, {"b.jpg", SolidPng(20, 20)}, {"images_tags.txt", "a.jpg \\ W\r\nb.jpg \\ W\r\n"}},
                                PackPassword());
         },
         "", 1},
        {"no pack", [&] { WriteFile(path, "junk"); return true; }, "Is not valid Quillmere ZIP file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Messages.clear();
        ASSERT_TRUE(c.Make());
        SetFileTransferService(std::make_unique<TRecordingTransfer>(Sent, TReceivedFile{mrYes, path}));
        w.ImpExpPage()->ReceiveSharedPack();
        EXPECT_EQ(Model::LibraryManager().GetForImportCount(), c.Read);
        if (c.Read == 0) {
            EXPECT_EQ(Messages, QStringList{QString::fromUtf8(c.Message)});
            continue;
        }
        EXPECT_TRUE(Messages.isEmpty());
        EXPECT_EQ(w.ImpExpPage()->Model().LeftOutOverLimit(), 1);
        auto* hint = w.findChild<THintBubble*>();
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->Text(), "1 picture of the pack was left out: " + pictureLimit);
        test::SaveScreenshot(&w, QStringLiteral("faces-window-pack-over-limit"));
        w.ImpExpPage()->ImpExpUndoBtnClick();
    }
}

TEST_F(ImpExpPageTest, ExportWritesThePicksAndOffersToSendThem)
{
    InsertFaces(0, 3, "WMEY");
    Load();
    TImpExpPage& page = Page();
    page.ExportSelBtnClick();
    EXPECT_EQ(Messages, QStringList{"Album Share - No images selected"});
    EXPECT_TRUE(Sent.isEmpty());

    Tap(0, 0);
    Tap(2, 0);
    Answers = {mrYes};
    page.ExportSelBtnClick();
    EXPECT_EQ(Questions, QStringList{"Send file ?"});
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_EQ(page.InmExptSelCountLabel()->text(), "2 faces selected");
    const TToolResult listing = RunTool("unzip", {"-P", PackPassword(), "-p", Sent[0], "images_tags.txt"});
    const QStringList lines = QString::fromLatin1(listing.Output).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("_001.jpg \\ WME"));
    EXPECT_TRUE(lines[1].endsWith("_002.jpg \\ WME"));

    // The Add page's share sends its own picks, through the page.
    TBaseMainForm& w = Window();
    w.SelectTab(w.AddTab());
    w.PageModel().Grid(catPersonal).SetAllSelected(true);
    Answers = {mrNo};
    w.AddTabShareBtnClick();
    EXPECT_EQ(Sent.size(), 1);
    const QStringList packs = QDir(Home.Documents() + "/Quillmere/QMPics").entryList({"*.qmf"});
    EXPECT_GE(packs.size(), 1);
}

// The face editor's SHARED source: a pack received by key, or one of this
// computer picked in QMPics when the user prefers that.
TEST_F(ImpExpPageTest, SharedPacksComeByKeyOrFromThisComputer)
{
    Load();
    TBaseMainForm& w = Window();
    const QString pack = WritePack(2);
    TRecordingTransfer* transfer = nullptr;
    auto install = [&](TReceivedFile received) {
        auto t = std::make_unique<TRecordingTransfer>(Sent, received);
        transfer = t.get();
        SetFileTransferService(std::move(t));
    };
    install({mrYes, pack});
    w.SetCurrentAddTabMode(catCommunity);
    w.ImpExpPage()->ReceiveSharedPack();
    EXPECT_EQ(transfer->Asked, QStringList{"qmf|" + Home.Documents() + "/Quillmere/QMPics/"});
    EXPECT_EQ(w.CurrentAddTabMode(), catPersonal);
    EXPECT_EQ(w.ActiveTab(), w.ImpExpTab());
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 2);
    w.ImpExpPage()->ImpExpUndoBtnClick();

    // A received file that is no pack is said to be none.
    const QString junk = Home.Documents() + "/junk.qmf";
    WriteFile(junk, "junk");
    install({mrYes, junk});
    w.ImpExpPage()->ReceiveSharedPack();
    EXPECT_EQ(Messages, QStringList{"Is not valid Quillmere ZIP file"});

    // 11: the picker on QMPics; the picked pack is read and the picker closes.
    {
        TFacePackWriter writer(TPackKind::pkFaces, kPackStamp, Home.Documents() + "/Quillmere/QMPics/shared.qmf");
        ASSERT_TRUE(writer.Open());
        for (int i = 0; i < 3; ++i)
            writer.Add(i, "", SolidImage(30, 30, QColor::fromHsv(i * 90, 200, 200)));
        ASSERT_TRUE(writer.Close());
    }
    install({mrContinue, {}});
    TPickerRun run;
    auto exec = TAcquirePage::ExecModal;
    TAcquirePage::ExecModal = [&](QDialog& dialog) { return run.Pick(dialog, "shared.qmf"); };
    w.ImpExpPage()->ReceiveSharedPack();
    TAcquirePage::ExecModal = exec;
    EXPECT_EQ(run.Folders, QStringList{Home.Documents() + "/Quillmere/QMPics"});
    EXPECT_TRUE(run.Closed);
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 3);
    SetFileTransferService(nullptr);
}

// Compare opens the duplicate finder over the faces window, which shows
// again afterwards; a face the finder deletes leaves the page's grid.
TEST_F(ImpExpPageTest, CompareOpensTheDuplicateFinder)
{
    const std::vector<int> ids = InsertFaces(0, 3);
    Load();
    TBaseMainForm& w = Window();
    w.show();
    TImpExpPage& page = Page();
    ASSERT_EQ(Cells(), QStringList{"2 1 0 -"});
    bool finderShown = false;
    QTimer::singleShot(0, [&] {
        auto* finder = qobject_cast<TCompareForm*>(QApplication::activeModalWidget());
        finderShown = finder != nullptr;
        if (finder)
            finder->done(mrCancel);
    });
    page.CompareBtnClick();
    EXPECT_TRUE(finderShown);
    EXPECT_TRUE(w.isVisible());

    // what the finder does after deleting a face
    TLibraryManager& library = Model::LibraryManager();
    DM.UserDB().Exec("DELETE FROM USERIMAGE WHERE ID = :ID", {{"ID", ids[1]}});
    library.RemovePicture(library.Personal()[1].get());
    ReloadFacesAfterDelete(iotUser);
    EXPECT_EQ(Cells(), QStringList{"1 0 - -"});
}

// The database sync hands its pictures over through the import page
// service: the window keeps its add page while the lists fill, then shows
// them on the import page in the list the sync chose.
TEST_F(ImpExpPageTest, SyncedPicturesShowOnTheImportPage)
{
    Load();
    for (const bool lookAlikes : {false, true}) {
        SCOPED_TRACE(lookAlikes);
        TFacesImportPageService service;
        service.PrepareForSyncedPictures();
        TBaseMainForm& w = Window();
        EXPECT_TRUE(w.IsAddTabPrepared());
        TLibraryManager& library = Model::LibraryManager();
        for (int i = 0; i < 3; ++i) {
            auto face = std::make_shared<TImageObject>();
            face->SetAType(lookAlikes ? iotCustom : iotUser);
            face->SetImage(SolidImage(30, 30));
            library.ForImport().push_back(face);
        }
        service.ShowSyncedPictures(lookAlikes);
        EXPECT_EQ(w.ActiveTab(), w.ImpExpTab());
        EXPECT_EQ(w.ImpExpPage()->Model().Mode(), lookAlikes ? catCommunity : catPersonal);
        EXPECT_EQ(Cells(), QStringList{"2 1 0 -"});
        EXPECT_TRUE(Visible("AlShareImpAllBtn"));
        w.ImpExpPage()->ImpExpUndoBtnClick();
    }
}

TEST_F(ImpExpPageTest, ASecondBatchWaitsBehindTheFirst)
{
    Load();
    TImpExpPage& page = Page();
    auto look = std::make_shared<TImageObject>();
    look->SetAType(iotCustom);
    look->SetImage(SolidImage(30, 30));
    Model::LibraryManager().ForImport2().push_back(look);
    ASSERT_TRUE(page.ImportZIPFile(WritePack(1)));
    page.AlShareSelAllBtnClick();
    EXPECT_EQ(Model::LibraryManager().GetPersonalCount(), 1);
    EXPECT_EQ(Model::LibraryManager().GetForImportCount(), 1);
    EXPECT_EQ(Model::LibraryManager().GetForImport2Count(), 0);
    EXPECT_EQ(page.Model().Mode(), catCommunity);
    page.AlShareSelAllBtnClick();
    EXPECT_EQ(Model::LibraryManager().GetCommunityCount(), 1);
}

TEST_F(ImpExpPageTest, Screenshots)
{
    InsertFaces(0, 11);
    Load();
    TBaseMainForm& w = Window();
    TImpExpPage& page = Page();
    Tap(1, 0);
    Tap(2, 1);
    const QString shot = SaveScreenshot(&w, "impexp-browsing");
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(page.InmExptSelCountLabel()->text(), "2 faces selected");
}

} // namespace

// The selectors take the press of a click: only then does the release that
// chooses the list come to them (on the scaled page an ignored press goes
// on to the page, and its release with it).
TEST_F(ImpExpPageTest, TheListSelectorsTakeThePressOfAClick)
{
    Load();
    TImpExpPage& page = Page();
    for (const char* name : {"PersonalLRectanle", "CommunitylLRectanle"}) {
        SCOPED_TRACE(name);
        auto* selector = page.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(selector, nullptr);
        const QPointF at = QRectF(selector->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, selector->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(selector, &press);
        EXPECT_TRUE(press.isAccepted());
        QMouseEvent release(QEvent::MouseButtonRelease, at, selector->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(selector, &release);
    }
    EXPECT_EQ(page.Model().Mode(), catCommunity); // the last one clicked
}
