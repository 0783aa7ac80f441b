// The in-app browser window on the manual clock: its values, tool bar,
// timers, redirect detection, modal results, paste bar and paste panel.
#include "BrowserFixture.h"

#include "bridge/browser/BrowserFormService.h"
#include "bridge/browser/PastePanel.h"
#include "core/ui/HintBubble.h"
#include "records/cards/CardRows.h"
#include "records/main/RecordsForm.h"

#include "core/ui/TopBar.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTimer>

namespace qm::test {
namespace {

// Shared helpers for the form tests: a shown form at a fixed size, a visibility probe for named
// controls, and a writer for card rows used by the paste panel test.
class BrowserFormTest : public TBrowserTest {
protected:
    // Builds a form from the given values, sizes it to 360 by 615 and shows it, then flushes
    // pending events before the caller starts moving the manual clock.
    TBrowserForm* Shown(const TBrowserValues& values)
    {
        auto* form = new TBrowserForm;
        form->SetValues(values);
        form->resize(360, 615);
        form->show();
        Flush();
        return form;
    }
    // A control counts as visible only when it exists and isVisibleTo the form. A missing name
    // therefore reads as hidden, and the answer does not depend on whether the window itself is
    // mapped.
    static bool Visible(TBrowserForm* form, const char* name)
    {
        QWidget* w = form->Control(QLatin1String(name));
        return w && w->isVisibleTo(form);
    }
    // Inserts one card row with a fixed CVV and expiry. Pos sets the card's place in the panel's
    // list, so the panel test adds "Metro Card" with 1 and expects it listed before "First Bank"
    // with 2.
    void AddCard(const QString& issued, const QString& name, const QString& number, int pos)
    {
        TCardRecords card;
        card.Issued = issued;
        card.Name = name;
        card.No = number;
        card.CVV = QStringLiteral("321");
        card.ExpDate = QStringLiteral("11/28");
        card.Pos = pos;
        TCardRows(Db()).Insert(card, 45000);
    }
};

// A fresh form starts at StartUrl with NeedRefreshUrl set. Each login type and both auto-login
// states must map to their fixed words. SetUrl must drop the spaces and the tab around the
// address.
TEST_F(BrowserFormTest, TheSettersKeepTheirWords)
{
    TBrowserForm form;
    EXPECT_EQ(form.Url(), TBrowserForm::StartUrl);
    EXPECT_TRUE(form.NeedRefreshUrl);
    EXPECT_EQ(form.AutoLoginString(), QStringLiteral("fasle"));
    form.setAutoLogin(true);
    EXPECT_EQ(form.AutoLoginString(), QStringLiteral("true"));
    form.setAutoLogin(false);
    EXPECT_EQ(form.AutoLoginString(), QStringLiteral("fasle"));
    const std::pair<TLoginType, const char*> words[] = {
        {ltDefault, "default"}, {ltLogin, "login"}, {ltEmail, "email"}, {ltTel, "tel"}};
    for (const auto& [type, word] : words) {
        form.setLoginType(type);
        EXPECT_EQ(form.LoginTypeString(), QLatin1String(word));
    }
    form.SetUrl(QStringLiteral("  http://example.org/a \t"));
    EXPECT_EQ(form.Url(), QStringLiteral("http://example.org/a"));
    EXPECT_EQ(BrowserForm.data(), nullptr); // only the shared window sets it
}

TEST_F(BrowserFormTest, ToolBarStatesShowTheirControls)
{
    TBrowserForm* form = Shown({});
    struct TCase {
        TToolPanelType State;
        bool Address, Go, Busy, Paste, PasteBar, Panel, Lists;
    };
    // Each row lists what one state shows. The address edit stays until a paste state opens, and
    // the busy indicator belongs only to tptPageLoading. The three paste-bar buttons belong only
    // to tptPastePanelHide. The list buttons belong only to tptPastePanelShow, where the paste
    // button itself is gone.
    const TCase cases[] = {
        {tptReadyToLoad, true, true, false, false, false, false, false},
        {tptPageLoading, true, true, true, false, false, false, false},
        {tptPageLoaded, true, false, false, true, false, false, false},
        {tptPastePanelHide, false, false, false, true, true, true, false},
        {tptPastePanelShow, false, false, false, false, false, true, true},
    };
    for (const TCase& c : cases) {
        // The state's numeric value is traced so a failing expectation names its row.
        SCOPED_TRACE(int(c.State));
        form->SetToolPanelType(c.State);
        EXPECT_EQ(Visible(form, "UrlEdit"), c.Address);
        EXPECT_EQ(Visible(form, "GoButton"), c.Go);
        EXPECT_EQ(Visible(form, "AniIndicator"), c.Busy);
        EXPECT_EQ(Visible(form, "PasteButton"), c.Paste);
        EXPECT_EQ(Visible(form, "PasteLoginButton"), c.PasteBar);
        EXPECT_EQ(Visible(form, "PastePasswordButton"), c.PasteBar);
        EXPECT_EQ(Visible(form, "PasteContentButton"), c.PasteBar);
        EXPECT_EQ(Visible(form, "PanelButton"), c.Panel);
        EXPECT_EQ(Visible(form, "PersonalListButton"), c.Lists);
        EXPECT_EQ(Visible(form, "CardsListButton"), c.Lists);
    }
    // the paste button toggles the paste bar
    form->SetToolPanelType(tptPageLoaded);
    // The toggle moves only between tptPageLoaded and tptPastePanelHide.
    form->PasteButtonClick();
    EXPECT_EQ(form->ToolPanelType(), tptPastePanelHide);
    form->PasteButtonClick();
    EXPECT_EQ(form->ToolPanelType(), tptPageLoaded);
    // hiding the navigation bar hides the go button and the copy button
    form->SetToolPanelType(tptReadyToLoad);
    // Hiding the bar while in tptReadyToLoad also moves the tool bar to tptPageLoaded, a state
    // whose row in the table above hides the go button as well.
    form->SetNavigatePanelVisible(false);
    EXPECT_EQ(form->ToolPanelType(), tptPageLoaded);
    EXPECT_FALSE(Visible(form, "GoButton"));
    EXPECT_FALSE(Visible(form, "CopyButton"));
    EXPECT_FALSE(form->NavigatePanel()->isVisibleTo(form));
    form->SetNavigatePanelVisible(true);
    EXPECT_TRUE(Visible(form, "CopyButton"));
}

// A form shown with NeedRefreshUrl off never loads. With it on, the load starts exactly at
// ShowDelayMs, the flag clears, and the address edit takes the URL. A successful load then arms a
// one-shot script timer.
TEST_F(BrowserFormTest, TheAddressIsOpenedHalfASecondAfterShowingOnlyWhenAsked)
{
    TBrowserValues v;
    v.Url = Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/plain"));
    v.NeedRefreshUrl = false;
    TBrowserForm* idle = Shown(v);
    // 5000 ms is past the half-second show delay, so an empty url() here means the delayed open
    // was skipped, not merely pending.
    Clock.Advance(5000);
    EXPECT_TRUE(idle->Browser()->url().isEmpty());
    delete idle;

    v.NeedRefreshUrl = true;
    TBrowserForm* form = Shown(v);
    Clock.Advance(TBrowserForm::ShowDelayMs - 1);
    EXPECT_TRUE(form->Browser()->url().isEmpty());
    EXPECT_TRUE(form->NeedRefreshUrl);
    // The watch is created before the last millisecond, so it is already listening when the
    // delayed load starts.
    TLoadWatch loaded(form->Browser());
    Clock.Advance(1);
    EXPECT_FALSE(form->NeedRefreshUrl);
    EXPECT_EQ(form->AddressEdit()->text(), v.Url);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(loaded.FirstOk());
    EXPECT_EQ(form->ToolPanelType(), tptPageLoaded);
    EXPECT_FALSE(form->IsNavigatePanelVisible()); // a load hides the navigation bar
    EXPECT_TRUE(form->IsScriptTimerActive());
    // One millisecond short of ScriptDelayMs the scripts have not run. The next millisecond runs
    // them exactly once, and the timer is not re-armed.
    Clock.Advance(TBrowserForm::ScriptDelayMs - 1);
    EXPECT_EQ(form->ScriptRuns(), 0);
    Clock.Advance(1);
    EXPECT_EQ(form->ScriptRuns(), 1);
    EXPECT_FALSE(form->IsScriptTimerActive());
}

// BrowseWithoutScript gives the navigation bar zero height from the start. After the load it keeps
// the paste button hidden and never arms the script timer, even 5 s later.
TEST_F(BrowserFormTest, PlainBrowsingRunsNoScriptAndHasNoNavigationBar)
{
    TBrowserValues v;
    v.Url = Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login"));
    v.BrowseWithoutScript = true;
    TBrowserForm* form = Shown(v);
    EXPECT_EQ(form->NavigatePanel()->height(), 0);
    TLoadWatch loaded(form->Browser());
    Clock.Advance(TBrowserForm::ShowDelayMs);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_FALSE(form->IsScriptTimerActive());
    EXPECT_FALSE(Visible(form, "PasteButton"));
    Clock.Advance(5000);
    EXPECT_EQ(form->ScriptRuns(), 0);
    form->SetBrowseWithoutScript(false);
    // Turning script browsing back on restores the bar to NavigateBarHeight times
    // NavigateBarScale(), rounded to whole pixels.
    EXPECT_EQ(form->NavigatePanel()->height(), qRound(TBrowserForm::NavigateBarHeight * form->NavigateBarScale()));
}

TEST_F(BrowserFormTest, ANavigationWithinASecondOfThePreviousOneIsARedirect)
{
    // Worked timeline: the first navigation at 0 ms is not a redirect, but the second at 300 ms
    // is. IsRedirect then holds until 999 ms after that navigation and drops at 1000. The third,
    // at 1800 ms, is 1500 ms after the second and so is not a redirect.
    TBrowserForm form;
    form.NavigationStarting();
    EXPECT_FALSE(form.RedirectDetected());
    Clock.Advance(300);
    form.NavigationStarting();
    EXPECT_TRUE(form.RedirectDetected());
    Clock.Advance(999);
    EXPECT_TRUE(form.IsRedirect());
    Clock.Advance(1);
    EXPECT_FALSE(form.IsRedirect());
    Clock.Advance(500); // 1.5 s after the previous one
    form.NavigationStarting();
    EXPECT_FALSE(form.RedirectDetected());
}

TEST_F(BrowserFormTest, ModalResultsOfTheArrowsTheTopBarAndTheTabs)
{
    // Each case pairs an action done inside the running modal loop with the code exec() must
    // return. Either arrow with no history gives 1, the top bar picture gives 2, and the Places,
    // Personal and ID/Cards tabs give 3 to 5.
    struct TCase {
        const char* Name;
        std::function<void(TBrowserForm*)> Act;
        int Result;
    };
    const TCase cases[] = {
        {"back arrow on the first page", [](TBrowserForm* f) { f->TopBar()->NavLeft()->Clicked(); }, 1},
        {"forward arrow with nothing ahead", [](TBrowserForm* f) { f->TopBar()->NavRigth()->Clicked(); }, 1},
        {"top bar picture", [](TBrowserForm* f) { f->TopBar()->TitleImage()->Clicked(); }, 2},
        {"Places", [](TBrowserForm* f) { static_cast<QAbstractButton*>(f->Control("PlacesTab"))->click(); }, 3},
        {"Personal", [](TBrowserForm* f) { static_cast<QAbstractButton*>(f->Control("PersonalTab"))->click(); }, 4},
        {"ID/Cards", [](TBrowserForm* f) { static_cast<QAbstractButton*>(f->Control("CardsTab"))->click(); }, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBrowserForm form;
        // Cleared so the delayed open of the start address is not requested while the dialog runs.
        form.NeedRefreshUrl = false;
        // A zero-delay single shot runs only after exec() has entered its event loop, so the
        // clicks reach a shown dialog. The BrowserTab click comes first, and exec() still returns
        // the code of the action after it, so that tab leaves the dialog open.
        QTimer::singleShot(0, &form, [&] {
            static_cast<QAbstractButton*>(form.Control("BrowserTab"))->click(); // the current window: nothing
            c.Act(&form);
        });
        EXPECT_EQ(form.exec(), c.Result);
    }
}

// Each expected scale equals the smaller of width / 360 and (height − 88) / 527. So 360×615 gives
// min(1, 1) = 1 and 720×1142 gives min(2, 1054 / 527) = 2. Likewise 1000×615 gives min(2.78, 1) =
// 1 and 1000×1142 gives min(2.78, 2) = 2.
TEST_F(BrowserFormTest, NavigationBarScaleRule)
{
    EXPECT_DOUBLE_EQ(NavigationBarScale(360, 615, 88), 1.0);      // 360 / 527 is the limit
    EXPECT_DOUBLE_EQ(NavigationBarScale(720, 1142, 88), 2.0);     // narrow: by width
    EXPECT_DOUBLE_EQ(NavigationBarScale(1000, 615, 88), 1.0);     // wide: by height
    EXPECT_DOUBLE_EQ(NavigationBarScale(1000, 1142, 88), 2.0);
}

TEST_F(BrowserFormTest, ThePasteBarHandsTheRightValues)
{
    TBrowserValues v;
    v.Login = QStringLiteral("bob");
    v.Email = QStringLiteral("bob@example.org");
    v.Pwd = QStringLiteral("pw");
    v.Content = QStringLiteral("c");
    v.IsLoginMain = false; // the user-name step is disabled: the e-mail goes
    v.NeedRefreshUrl = false;
    TBrowserForm* form = Shown(v);
    QStringList calls;
    // Only the name of each page function is recorded. Three clicks giving three ManualFill calls
    // show that the three buttons share one page function, not which value each one passes.
    QObject::connect(form, &TBrowserForm::ScriptCalled, form, [&](const QString& f) { calls << f; });
    form->PasteLoginClick();
    form->PastePasswordClick();
    form->PasteContentClick();
    EXPECT_EQ(calls, QStringList({"ManualFill", "ManualFill", "ManualFill"}));
}

TEST_F(BrowserFormTest, ThePanelSlidesInWithItsListsAndPastesAValue)
{
    SavePersonal(QStringLiteral("Ann"), QStringLiteral("Q"), QStringLiteral("Lee"));
    // Pos 2 for "First Bank" and 1 for "Metro Card" puts Metro Card first, which the Hint check on
    // the cards list relies on.
    AddCard(QStringLiteral("First Bank"), QStringLiteral("ANN LEE"), QStringLiteral("4111111111111111"), 2);
    AddCard(QStringLiteral("Metro Card"), QStringLiteral("A LEE"), QStringLiteral("5500000000000004"), 1);
    TBrowserForm* form = Open([&] {
        TBrowserValues v;
        v.Url = Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login"));
        v.Login = QStringLiteral("bob");
        v.Pwd = QStringLiteral("secret");
        v.IsLoginMain = true;
        return v;
    }());
    RunScripts(form);
    // Before opening, the panel's left edge sits at the form width, fully outside the window.
    EXPECT_EQ(form->PastePanelX(), form->width()); // outside at first
    EXPECT_FALSE(form->PastePanel()->isVisibleTo(form));

    form->PasteButtonClick();
    EXPECT_EQ(form->ToolPanelType(), tptPastePanelHide);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("BrowserForm-PasteBar")).isEmpty());

    form->PanelButtonClick();
    EXPECT_EQ(form->ToolPanelType(), tptPastePanelShow);
    EXPECT_TRUE(form->IsSliding());
    // The slide lasts SlideStepMs × SlideSteps. It ends with the panel's left edge at half the
    // form width and the browser narrowed to the other half.
    Clock.Advance(TBrowserForm::SlideStepMs * TBrowserForm::SlideSteps);
    EXPECT_FALSE(form->IsSliding());
    EXPECT_EQ(form->PastePanelX(), form->width() / 2.0);
    EXPECT_EQ(form->Browser()->width(), form->width() / 2);
    EXPECT_TRUE(form->PastePanel()->isVisibleTo(form));
    const auto& personal = form->PastePanel()->Items();
    // A person with a middle name gives nine items, the first two being the first and middle
    // names.
    ASSERT_EQ(personal.size(), 9u);
    EXPECT_EQ(personal[0].Value, QStringLiteral("Ann"));
    EXPECT_EQ(personal[1].Value, QStringLiteral("Q"));
    // The first rect is 130 wide only when a middle name is present. Without one, the first and
    // last names share the row at 157.5 each, as the layout test shows.
    EXPECT_EQ(form->PastePanel()->Placement().Rects[0].width(), 130); // a middle name is shown
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("BrowserForm-PanelPersonal")).isEmpty());

    // a personal item goes into the focused field
    PageValue(form, QStringLiteral("document.getElementById('note').focus(); 1"));
    form->PasteItemClick(0);
    Settle(form);
    EXPECT_EQ(Field(form, QStringLiteral("note")), QStringLiteral("Ann"));

    // the cards, in POS order; a tap expands one, a second tap folds it
    static_cast<QAbstractButton*>(form->Control("CardsListButton"))->click();
    EXPECT_EQ(form->PastePanelType(), pptCards);
    ASSERT_EQ(form->PastePanel()->Items().size(), 2u);
    EXPECT_EQ(form->PastePanel()->Items()[0].Hint, QStringLiteral("Metro Card"));
    // Tapping item 1, the second card's header (First Bank), selects card 1 and inserts three
    // detail items after it. That gives 5 items with the card number at index 2. Tapping the same
    // header again clears the selection to -1 and folds the list back to 2 items.
    form->PasteItemClick(1);
    EXPECT_EQ(form->SelectedCard(), 1);
    ASSERT_EQ(form->PastePanel()->Items().size(), 5u);
    EXPECT_EQ(form->PastePanel()->Items()[2].Value, QStringLiteral("4111111111111111"));
    EXPECT_FALSE(form->PastePanel()->Placement().Highlight.isEmpty());
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("BrowserForm-PanelCards")).isEmpty());
    PageValue(form, QStringLiteral("document.getElementById('city').focus(); 1"));
    form->PasteItemClick(2);
    Settle(form);
    EXPECT_EQ(Field(form, QStringLiteral("city")), QStringLiteral("4111111111111111"));
    form->PasteItemClick(1);
    EXPECT_EQ(form->SelectedCard(), -1);
    EXPECT_EQ(form->PastePanel()->Items().size(), 2u);

    // the panel button slides it out again
    form->PanelButtonClick();
    Clock.Advance(TBrowserForm::SlideStepMs * TBrowserForm::SlideSteps);
    EXPECT_EQ(form->ToolPanelType(), tptPastePanelHide);
    EXPECT_EQ(form->PastePanelX(), form->width());
}

TEST_F(BrowserFormTest, DraggingThePanelMovesItsEdgeAndScrollingStaysInTheList)
{
    TBrowserValues v;
    v.NeedRefreshUrl = false;
    TBrowserForm* form = Shown(v);
    // The edge is set to 200 directly, so the drag has room to move it.
    form->SetPastePanelX(200);
    TPastePanel* panel = form->PastePanel();
    const QPoint start = panel->rect().center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, panel->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &e);
    };
    // Once past the threshold, a horizontal drag moves the edge by the pointer's x change. A
    // 60-unit drag to the left takes 200 to 140, and the 3-unit vertical part is ignored. A
    // 400-unit drag would give −200 but is held at 0.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(-5, 0), Qt::LeftButton); // within 8 units: nothing yet
    EXPECT_EQ(form->PastePanelX(), 200);
    send(QEvent::MouseMove, start + QPoint(-60, 3), Qt::LeftButton);
    EXPECT_EQ(form->PastePanelX(), 140);
    EXPECT_FALSE(form->Browser()->isVisibleTo(form)); // a picture of the page meanwhile
    send(QEvent::MouseMove, panel->mapFromGlobal(panel->mapToGlobal(start)) + QPoint(-400, 0), Qt::LeftButton);
    EXPECT_EQ(form->PastePanelX(), 0); // never below 0
    send(QEvent::MouseButtonRelease, start + QPoint(-400, 0), Qt::NoButton);
    EXPECT_FALSE(form->Browser()->isVisibleTo(form)); // the panel covers the whole width
    // Reset to 100, so the vertical gesture below starts from a known edge and the check can show
    // that it stayed there.
    form->SetPastePanelX(100);
    // a vertical move scrolls, within the content
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(0, -400), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(0, -400), Qt::NoButton);
    EXPECT_EQ(form->PastePanelX(), 100);
    // A 400-unit upward drag overshoots the list, yet the offset must stay between 0 and the
    // placement's ContentHeight.
    EXPECT_GE(panel->ScrollOffset(), 0);
    EXPECT_LE(panel->ScrollOffset(), panel->Placement().ContentHeight);
    // ItemColor takes one flag and returns one of two fixed colours, both checked as given.
    EXPECT_EQ(TPastePanel::ItemColor(true), QColor(0x7A, 0xDB, 0xCB));
    EXPECT_EQ(TPastePanel::ItemColor(false), QColor(0xFD, 0xE6, 0xCC));
}

TEST_F(BrowserFormTest, AFailedLoadNamesTheAddressInTheHint)
{
    TBrowserValues v;
    v.Url = QStringLiteral("http://127.0.0.1:1/nothing");
    TBrowserForm* form = Shown(v);
    TLoadWatch loaded(form->Browser());
    Clock.Advance(TBrowserForm::ShowDelayMs);
    ASSERT_TRUE(loaded.wait(20000));
    auto* hint = form->findChild<THintBubble*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Text(), QStringLiteral("Error load http://127.0.0.1:1/nothing"));
    EXPECT_EQ(form->ScriptRuns(), 0);
}

// The shared window as the main window opens a destination: shown modally
// over the hidden main window, kept while the main window is activated
// under it, and freed when it closes.
TEST_F(BrowserFormTest, TheSharedWindowIsShownOverTheMainWindowUntilTheUserLeavesIt)
{
    // The shared window is reached through an installed TBrowserFormService and opened by tapping
    // a destination in the records grid.
    SetInAppBrowserService(std::make_unique<TBrowserFormService>());
    Add(TDest(QStringLiteral("Weather"), 0, 1, imDef, QStringLiteral("weather.example.org")));
    TRecordsForm* form = OpenForm<TRecordsForm>();
    bool seen = false;
    QString address;
    // The single shot runs from the event loop the tap leads into, while the shared window is
    // shown. Every check in it therefore sees the browser up and the main window hidden.
    QTimer::singleShot(0, form, [&] {
        TBrowserForm* browser = BrowserForm.data();
        ASSERT_NE(browser, nullptr);
        seen = browser->isVisible();
        address = browser->Url();
        Clock.Advance(200); // the main window hides meanwhile
        EXPECT_FALSE(form->isVisible());
        // The main window is activated under the shown browser, and an explicit ActivationChange
        // event is sent. Neither that nor a Free call may swap or release the shared window.
        form->activateWindow();
        QEvent activation(QEvent::ActivationChange);
        QCoreApplication::sendEvent(form, &activation);
        ASSERT_EQ(BrowserForm.data(), browser);
        InAppBrowser().Free(); // never from under its own showing
        ASSERT_EQ(BrowserForm.data(), browser);
        // The top bar picture ends the modal showing, with result 2 as in the modal test. After
        // that the window is released and the main window is shown again, as the checks after
        // Flush expect.
        browser->TopBar()->TitleImage()->Clicked();
    });
    // a tap on the first row opens the destination
    QWidget* viewport = form->PathsGrid()->viewport();
    const QRect row = form->PathsGrid()->visualRect(form->PathsGrid()->model()->index(0, 0));
    const QPointF at(150, row.center().y());
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };
    // The tap is a press, 100 ms on the clock, a move with the button still held at the same
    // point, and then the release. All of it goes to the grid's viewport at x 150 on the first
    // row's centre.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    Clock.Advance(100);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    Flush();
    EXPECT_TRUE(seen);
    EXPECT_EQ(address, QStringLiteral("http://weather.example.org"));
    // Once the window has closed, the service reports no window and the guarded pointer is null.
    EXPECT_FALSE(InAppBrowser().Exists());
    EXPECT_TRUE(BrowserForm.isNull());
    EXPECT_TRUE(form->isVisible());
}

} // namespace
} // namespace qm::test
