/*
 * Drives the cards list window through its button and mouse handlers, then checks what it shows
 * and what reaches the database, the sync folder and the fixture's records of questions, answers,
 * errors, typed keystrokes and windows shown. Each test stores its cards with AddCard before Open,
 * because the window loads the list when it is shown. MarkExported goes before any save, so a sync
 * part holds only what the window stored. E reaches a field's edit, Listed reads the list texts,
 * and InkPixels tells whether a navigation entry is drawn in caption ink or faded.
 */
#include "CardWindowsFixture.h"
#include "core/cipher/TextCipher.h"
#include "core/ui/TopBar.h"
#include "records/cards/FieldRows.h"

#include <QAbstractButton>
#include <QImage>
#include <cstdlib>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

using namespace qm;

namespace {

class CardsFormTest : public test::TCardWindowsTest {
protected:
    TCardsForm* Open() { return Show<TCardsForm>(); }
    // Collects the issuer texts top to bottom, so a test can compare the whole list and its order
    // at once.
    static QStringList Listed(TCardsForm* form)
    {
        QStringList out;
        for (int i = 0; i < form->PathsGrid()->count(); ++i)
            out << form->PathsGrid()->item(i)->text();
        return out;
    }
    QLineEdit* E(TCardsForm* f, TCardsForm::TField field) { return f->Edit(field); }
    // Pixels of an entry drawn in the ink of captions: many for an entry
    // that acts, none for one drawn faded.
    static int InkPixels(QWidget* entry)
    {
        const QImage shot = entry->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts as ink when the summed distance of its three channels from the
                // caption ink colour is under 90, so edge pixels close to that colour count too;
                // tests therefore check for more than 20 rather than an exact figure.
                n += std::abs(c.red() - 0x02) + std::abs(c.green() - 0x56) + std::abs(c.blue() - 0x84) < 90;
            }
        return n;
    }
};

TEST_F(CardsFormTest, AnEmptyTableShowsAnEmptyListAndTypingCannotStart)
{
    TCardsForm* form = Open();
    EXPECT_EQ(form->PathsGrid()->count(), 0);
    EXPECT_TRUE(E(form, TCardsForm::cfIssued)->text().isEmpty());
    // With no card loaded, every field stays read-only and Edit does not change that, so the text
    // typed below reaches no card: Save inserts no row and writes no sync part.
    EXPECT_TRUE(E(form, TCardsForm::cfIssued)->isReadOnly());
    form->EditBtnClick();
    EXPECT_TRUE(E(form, TCardsForm::cfName)->isReadOnly()); // nothing to edit: a hint says how to add
    Type(E(form, TCardsForm::cfName), QStringLiteral("Typed"));
    form->SaveBtnClick();
    EXPECT_EQ(CardCount(), 0);
    EXPECT_TRUE(SyncParts().isEmpty());
}

TEST_F(CardsFormTest, ShowingListsTheIssuersAndLoadsTheFirstCard)
{
    // The cards are added in reverse order of Pos, so the expected order First, Second shows the
    // list is sorted by position, not by insertion.
    AddCard(QStringLiteral("Second"), 2);
    AddCard(QStringLiteral("First"), 1);
    TCardsForm* form = Open();
    EXPECT_EQ(Listed(form), (QStringList{"First", "Second"}));
    EXPECT_EQ(form->State().SelectedRow(), 0);
    EXPECT_EQ(E(form, TCardsForm::cfIssued)->text(), QStringLiteral("First"));
    // The sixteen stored digits come back grouped in fours with blanks for display.
    EXPECT_EQ(E(form, TCardsForm::cfNo)->text(), QStringLiteral("4111 1111 1111 1111"));
    EXPECT_FALSE(form->Row(TCardsForm::cfIssued)->Caption()->isVisible());
    EXPECT_TRUE(form->EditBtn()->isVisible());
    test::SaveScreenshot(form, QStringLiteral("cards-list-view"));
}

TEST_F(CardsFormTest, EditThenSaveStoresTheCardAndWritesOneSyncPart)
{
    const int id = AddCard(QStringLiteral("Bank"), 0);
    // Moves the export point past the card just stored, so the single sync part expected below can
    // only come from the save.
    MarkExported();
    TCardsForm* form = Open();
    form->EditBtnClick();
    EXPECT_FALSE(form->EditBtn()->isVisible());
    EXPECT_FALSE(E(form, TCardsForm::cfIssued)->isReadOnly());
    Replace(E(form, TCardsForm::cfIssued), QStringLiteral("Other Bank"));
    // Four digits typed into the expiry field appear as MM/YY, so "1229" becomes "12/29", and that
    // formatted text is what gets stored.
    Replace(E(form, TCardsForm::cfExp), QStringLiteral("1229"));
    EXPECT_EQ(E(form, TCardsForm::cfExp)->text(), QStringLiteral("12/29"));
    test::SaveScreenshot(form, QStringLiteral("cards-list-edit"));
    form->SaveBtnClick();

    EXPECT_EQ(Card(id).Issued, QStringLiteral("Other Bank"));
    EXPECT_EQ(Card(id).ExpDate, QStringLiteral("12/29"));
    EXPECT_TRUE(E(form, TCardsForm::cfIssued)->isReadOnly()); // back in view state
    ASSERT_EQ(SyncParts().size(), 1);
    TSqliteConnection part;
    part.Open(SyncFolder() + QLatin1Char('/') + SyncParts().first(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
    const QStringList rows = test::Rows(part, QStringLiteral("SELECT ISSUED, NO, POS, UNICKID FROM CARDS"));
    ASSERT_EQ(rows.size(), 1);
    // test::Rows joins each row's columns with '|', so values holds ISSUED, NO, POS and UNICKID in
    // that order.
    const QStringList values = rows.first().split(QLatin1Char('|'));
    // Issuer and number are encrypted in the part and must be decrypted, and the number is stored
    // without its display blanks; POS and UNICKID are plain.
    EXPECT_EQ(DecryptText(values[0]), QStringLiteral("Other Bank"));
    EXPECT_EQ(DecryptText(values[1]), QStringLiteral("4111111111111111"));
    EXPECT_EQ(values[2], QStringLiteral("0"));
    EXPECT_EQ(values[3], Card(id).UnickID);
}

TEST_F(CardsFormTest, TheNumberFieldHoldsSixteenDigitsAndStoresThemWithoutBlanks)
{
    TCardsForm* form = Open();
    form->NewCardBtnClick();
    QLineEdit* no = E(form, TCardsForm::cfNo);
    // Each step's keys are typed after the previous step's, so Shown and Caret build up: after
    // "411" and then "1", the fourth digit completes a group, a blank follows at once, and the
    // caret sits at 5.
    const struct {
        const char* Keys;
        const char* Shown;
        int Caret;
    } steps[] = {
        {"", "", 0},
        {"411", "411", 3},
        {"1", "4111 ", 5},
        {"111111111111x1", "4111 1111 1111 1111", 19}, // 17 digits typed: 16 kept; the letter refused
    };
    for (const auto& s : steps) {
        Type(no, QLatin1String(s.Keys));
        EXPECT_EQ(no->text(), QLatin1String(s.Shown)) << s.Keys;
        EXPECT_EQ(no->cursorPosition(), s.Caret) << s.Keys;
    }
    // Removing the last digit leaves no trailing blank: the text drops from 19 to 18 characters.
    Backspace(no);
    EXPECT_EQ(no->text(), QStringLiteral("4111 1111 1111 111"));
    Type(no, QStringLiteral("2"));
    Type(E(form, TCardsForm::cfName), QStringLiteral("Holder"));
    // The security code refuses letters and keeps at most six digits, so "12a3456789" yields
    // "123456".
    Type(E(form, TCardsForm::cfCVV), QStringLiteral("12a3456789"));
    EXPECT_EQ(E(form, TCardsForm::cfCVV)->text(), QStringLiteral("123456"));
    test::SaveScreenshot(form, QStringLiteral("cards-list-new"));
    form->SaveBtnClick();
    ASSERT_EQ(CardCount(), 1);
    // Read back through the rows, the number has no blanks; the raw column holds it encrypted,
    // hence DecryptText.
    EXPECT_EQ(Card(1).No, QStringLiteral("4111111111111112"));
    EXPECT_EQ(DecryptText(Db().QueryValue(QStringLiteral("SELECT No FROM CARDS")).toString()),
              QStringLiteral("4111111111111112"));
}

TEST_F(CardsFormTest, ANewCardIsInsertedAtThePositionOfTheCardShownLast)
{
    AddCard(QStringLiteral("At three"), 3);
    TCardsForm* form = Open(); // shows the card at 3
    form->NewCardBtnClick();
    EXPECT_TRUE(E(form, TCardsForm::cfIssued)->text().isEmpty());
    Type(E(form, TCardsForm::cfIssued), QStringLiteral("Fresh"));
    Type(E(form, TCardsForm::cfName), QStringLiteral("Holder"));
    form->SaveBtnClick();
    // The new card took Pos 3 from the card shown when New was pressed, so both rows share
    // position 3 and the old one is not renumbered.
    EXPECT_EQ(test::Rows(Db(), QStringLiteral("SELECT POS FROM CARDS ORDER BY ID")), (QStringList{"3", "3"}));
}

TEST_F(CardsFormTest, DeleteWhileNewDropsTheNewCardAndAsksNothing)
{
    AddCard(QStringLiteral("Kept"));
    TCardsForm* form = Open();
    form->NewCardBtnClick();
    Type(E(form, TCardsForm::cfName), QStringLiteral("Unsaved"));
    // While the new card is unsaved, Delete drops it without a question and the stored card is
    // shown again.
    form->DeleteBtnClick();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(CardCount(), 1);
    EXPECT_EQ(E(form, TCardsForm::cfIssued)->text(), QStringLiteral("Kept"));
}

TEST_F(CardsFormTest, DeleteAsksWithTheIssuerAndWritesNoSyncPart)
{
    AddCard(QStringLiteral("Old Bank"), 0);
    AddCard(QStringLiteral("Keep"), 1);
    MarkExported();
    TCardsForm* form = Open();
    form->DeleteBtnClick(); // answered No
    EXPECT_EQ(CardCount(), 2);
    // The first Delete got the default answer and left both cards; answer 6 lets the second
    // proceed. Both questions name the issuer of the card shown.
    Answers = {6};
    form->DeleteBtnClick();
    EXPECT_EQ(Questions, (QStringList{"Delete \"Old Bank\"?", "Delete \"Old Bank\"?"}));
    EXPECT_EQ(CardCount(), 1);
    EXPECT_EQ(Listed(form), QStringList{QStringLiteral("Keep")});
    // A deletion writes no sync part, even after MarkExported.
    EXPECT_TRUE(SyncParts().isEmpty());
}

TEST_F(CardsFormTest, ATapLoadsARowOnlyWhenThePointerMovedAtMostTenUnits)
{
    AddCard(QStringLiteral("Zero"), 0);
    AddCard(QStringLiteral("One"), 1);
    const struct {
        qreal Move;
        const char* Loaded;
    } cases[] = {{10, "One"}, {11, "Zero"}};
    for (const auto& c : cases) {
        TCardsForm* form = Open();
        // The press point (200, 300) lands on the row of "One". A release within ten units on each
        // axis, here x+10 and y−10, is a tap that loads that row; eleven units is not a tap, so
        // the first card, "Zero", stays shown.
        form->PathsGridMouseDown({200, 300}, 1);
        form->PathsGridMouseUp({200 + c.Move, 300 - c.Move}, 1);
        EXPECT_EQ(E(form, TCardsForm::cfIssued)->text(), QLatin1String(c.Loaded)) << c.Move;
        // Each case opens a fresh window, so the row loaded by one case cannot carry over into the
        // next.
        delete form;
    }
}

TEST_F(CardsFormTest, SearchInLowerCaseFindsACapitalIssuer)
{
    AddCard(QStringLiteral("FIRST NATIONAL"), 0);
    AddCard(QStringLiteral("Credit Union"), 1);
    TCardsForm* form = Open();
    // a click on the "Search" caption, the release delivered only when the press was taken
    QLabel* label = form->SearchLabel();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A new event starts out accepted, so it is marked ignored first; the assert then proves the
    // label itself accepted the press.
    press.ignore();
    QCoreApplication::sendEvent(label, &press);
    ASSERT_TRUE(press.isAccepted());
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(label, &release);
    EXPECT_TRUE(form->SearchEdit()->isVisible());
    EXPECT_FALSE(form->SearchLabel()->isVisible());
    // Opening search empties the list until text is typed, and clearing the text empties it again.
    EXPECT_EQ(form->PathsGrid()->count(), 0);
    // Lower-case "nation" matches the capitalised issuer, so matching ignores case.
    Type(form->SearchEdit(), QStringLiteral("nation"));
    EXPECT_EQ(Listed(form), QStringList{QStringLiteral("FIRST NATIONAL")});
    test::SaveScreenshot(form, QStringLiteral("cards-list-search"));
    form->SearchEdit()->clear();
    EXPECT_EQ(form->PathsGrid()->count(), 0);
    // Closing search brings back both cards.
    form->SearchBtnClick();
    EXPECT_FALSE(form->SearchEdit()->isVisible());
    EXPECT_EQ(form->PathsGrid()->count(), 2);
}

TEST_F(CardsFormTest, ARefusedSaveShowsTheErrorAndKeepsWhatWasTyped)
{
    const int id = AddCard(QStringLiteral("Bank"));
    MarkExported();
    TCardsForm* form = Open();
    form->EditBtnClick();
    // The trigger is added after the card was loaded, so only the save is refused.
    RefuseCardWrites();
    Replace(E(form, TCardsForm::cfIssued), QStringLiteral("Typed Bank"));
    form->SaveBtnClick();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("cards are read-only here")));
    // The error carries the database message but not the card number.
    EXPECT_FALSE(Errors.first().contains(QStringLiteral("4111")));
    EXPECT_EQ(E(form, TCardsForm::cfIssued)->text(), QStringLiteral("Typed Bank"));
    EXPECT_FALSE(E(form, TCardsForm::cfIssued)->isReadOnly()); // still editing
    EXPECT_TRUE(form->State().WasChanges());
    // The stored card keeps its old issuer and no sync part is written, while the form still holds
    // the typed value.
    EXPECT_EQ(Card(id).Issued, QStringLiteral("Bank"));
    EXPECT_TRUE(SyncParts().isEmpty());
}

TEST_F(CardsFormTest, TypingIconsHandTheFieldToTheKeystrokeSender)
{
    AddCard(QStringLiteral("Bank"));
    TCardsForm* form = Open();
    // Each icon's Clicked hands its field's value to the keystroke sender, and the number goes as
    // displayed, with blanks; no browser is prepared for it.
    emit form->Row(TCardsForm::cfCVV)->ZingIcon()->Clicked();
    emit form->Row(TCardsForm::cfNo)->ZingIcon()->Clicked();
    EXPECT_EQ(Typed, (QStringList{"123", "4111 1111 1111 1111"}));
    EXPECT_TRUE(form->isVisible()); // the list asks nothing and closes nothing
    EXPECT_EQ(Browser.Prepared, 0);
}

// Opened from the menu the entries lead nowhere and are drawn so; from the
// editors "Places" and "Personal" act. "Browser" never does anything here,
// and "ID/Cards" (this window) is drawn chosen.
TEST_F(CardsFormTest, EntriesThatDoNothingAreDrawnDisabled)
{
    TCardsForm* form = Open();
    TNavRow* nav = form->NavRow();
    // Opened from the menu, these three entries are disabled, drawn without ink and keep the arrow
    // cursor.
    for (QAbstractButton* entry : {nav->Browser(), nav->Places(), nav->Personal()}) {
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
        EXPECT_EQ(InkPixels(entry), 0) << entry->text().toStdString();
        EXPECT_EQ(entry->cursor().shape(), Qt::ArrowCursor);
    }
    // Cards is disabled too, yet drawn in ink, which marks it as the window being shown.
    EXPECT_GT(InkPixels(nav->Cards()), 20);
    EXPECT_FALSE(nav->Cards()->isEnabled());
    test::SaveScreenshot(form, QStringLiteral("cards-from-the-menu"));

    // Typing mode enables Places and Personal with a hand cursor; Browser stays disabled and
    // faded.
    form->ZINGModeOn(true);
    for (QAbstractButton* entry : {nav->Places(), nav->Personal()}) {
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_GT(InkPixels(entry), 20) << entry->text().toStdString();
        EXPECT_EQ(entry->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_FALSE(nav->Browser()->isEnabled());
    EXPECT_EQ(InkPixels(nav->Browser()), 0);
    test::SaveScreenshot(form, QStringLiteral("cards-from-an-editor"));
}

TEST_F(CardsFormTest, NavigationEntriesAndResults)
{
    TCardsForm* form = Open();
    EXPECT_FALSE(form->NavRow()->Places()->isEnabled()); // until typing mode is on
    form->ZINGModeOn(true);
    EXPECT_TRUE(form->NavRow()->Places()->isEnabled());
    EXPECT_TRUE(form->NavRow()->Personal()->isEnabled());
    EXPECT_FALSE(form->NavRow()->Cards()->isEnabled());
    // The fixture keeps a pointer to the open cards window.
    EXPECT_EQ(CardsForm.data(), form);

    // Personal shows the personal info editor and closes this window with result 6, and the editor
    // object stays allocated.
    form->PersonalRectangleClick();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("PersonalInfoEditorForm")});
    EXPECT_EQ(form->result(), 6);
    EXPECT_FALSE(PersonalInfoEditor.isNull()); // kept for the next opening

    // Each click closes the window, so it is shown again before the next one; Destination and the
    // left navigation part both close it with result 2.
    form->show();
    form->DestinationRectangleClick();
    EXPECT_EQ(form->result(), 2);
    form->show();
    form->NavLeftLayoutClick();
    EXPECT_EQ(form->result(), 2);
}

TEST_F(CardsFormTest, AKeptWindowShownAgainStartsFromTheFirstCardInViewState)
{
    AddCard(QStringLiteral("Zero"), 0);
    AddCard(QStringLiteral("One"), 1);
    TCardsForm* form = Open();
    form->NewCardBtnClick();
    Type(E(form, TCardsForm::cfName), QStringLiteral("Dropped"));
    form->NavLeftLayoutClick(); // unsaved edits are dropped without a question
    EXPECT_TRUE(Questions.isEmpty());
    form->show();
    // Pending events are processed so that showing the window again has finished. After that the
    // window is back on the first card in view state, and the dropped new card was never stored.
    Flush();
    EXPECT_FALSE(form->State().NewCardState());
    EXPECT_TRUE(E(form, TCardsForm::cfName)->isReadOnly());
    EXPECT_EQ(E(form, TCardsForm::cfIssued)->text(), QStringLiteral("Zero"));
    EXPECT_EQ(form->State().SelectedRow(), 0);
    EXPECT_EQ(CardCount(), 2);
}

TEST_F(CardsFormTest, TheHiddenBarOpensTheSingleCardWindowAndRebuildsOnResultOne)
{
    TCardsForm* form = Open();
    // The top bar is hidden, yet its rectangle handler still opens the single card window.
    EXPECT_FALSE(form->TopLayout()->isVisible());
    // With the shown window returning 1 the list is rebuilt from the database, so the card added
    // after Open appears only because of that rebuild.
    ShownResult = 1;
    AddCard(QStringLiteral("Made meanwhile"));
    form->Rectangle1Click();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("CardInfoEditor")});
    EXPECT_EQ(Listed(form), QStringList{QStringLiteral("Made meanwhile")});
    // Once it has returned, the single card window is freed and the pointer to it reads null.
    EXPECT_TRUE(CardInfoEditor.isNull()); // freed
}

} // namespace
