#include "RealXFixture.h"
#include "core/ui/Theme.h"
#include "exchange/transfer/SendAnywhereForm.h"
#include "platform/transfer/TransferKey.h"

using namespace qm;
using namespace qm::test;

namespace {

// The transfer window of the destination editor's Import on a plain X
// server, as a user meets it: the forty digits of a key typed in stand on
// the screen in two lines of four groups of five, and they are still there
// after a lock (F12 and the way back in) and after the key is refused
// ("Wrong CODE!"), which stays on the window for the user to correct it.
class TransferKeyOnXTest : public RealXFixture {
protected:
    static bool IsTransferDialog(const TShownWindow& w) { return w.Class == QLatin1String("qm::TSendAnywhereForm"); }

    // Whether the screen at the key field shows the key's first line in its
    // upper half and its second line in its lower half, each compared with
    // the test's rendering of that line in the field's font and ink.
    bool KeyLinesShown(const TShownWindow& w, const QString& grouped, const QString& step, QString* why) const
    {
        const auto field = w.Control(QStringLiteral("CodeEdit"));
        if (!field) {
            *why = QStringLiteral("the transfer window shows no key field");
            return false;
        }
        const qreal scale = w.ControlScale(QStringLiteral("CodeEdit"));
        const int px = TSendAnywhereForm::KeyFieldFont().pixelSize();
        const int half = field->height() / 2;
        const QRect upper(field->x() - 8, field->y() - 8, field->width() + 16, half + 16);
        const QRect lower(field->x() - 8, field->y() + half - 8, field->width() + 16, field->height() - half + 16);
        const struct {
            QString Line;
            QRect Area;
            const char* Which;
        } lines[] = {{grouped.left(23), upper, "first"}, {grouped.mid(24), lower, "second"}};
        for (const auto& l : lines) {
            TMark mark = TMark::OfText(l.Line, px, true, Theme::Ink);
            mark.What = QStringLiteral("the key's %1 line \"%2\"").arg(QLatin1String(l.Which), l.Line);
            const QString file = ShotFolder() + QStringLiteral("/%1-%2-key-%3").arg(Mode, step, QLatin1String(l.Which));
            if (!MarkShownIn(l.Area, scale, mark, file, why))
                return false;
        }
        return true;
    }
    // Waits (bounded) for the transfer window that shows the key in its two
    // lines (and whatever else `also` asks); fails the test when it does not.
    bool WaitForKeyShown(const QString& grouped, const QString& step, TShownWindow* shown,
                         const std::function<bool(const TShownWindow&)>& also = {})
    {
        QString why;
        const auto w = WaitForWindow(
            [&](const TShownWindow& t) {
                return IsTransferDialog(t) && (!also || also(t)) && KeyLinesShown(t, grouped, step, &why);
            },
            step + QStringLiteral(": the key in two lines of four groups"));
        if (!w) {
            ADD_FAILURE() << step.toStdString() << ": " << why.toStdString();
            return false;
        }
        *shown = *w;
        return true;
    }
    // The lock's picture screen, its slide, the grid passed with the own
    // face, the thank-you screen's slide: back at the transfer window.
    void UnlockBackToTheTransferWindow(const QString& step, TShownWindow* back)
    {
        TShownWindow picture, grid;
        ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, step + QStringLiteral("-a-picture-screen"), &picture));
        EXPECT_FALSE(AnyWindow(IsTransferDialog)) << "the transfer window stands in sight while the vault is locked";
        ASSERT_TRUE(ClickUntilWindow(SlideArrow(picture), IsGrid, step + QStringLiteral(": the grid of the unlock")));
        ASSERT_TRUE(ScreenShowsWindow(IsGrid, step + QStringLiteral("-b-grid"), &grid));
        const auto onTheWayBack = [](const TShownWindow& w) { return IsThankYou(w) || IsTransferDialog(w); };
        PassGrid(grid, onTheWayBack, step + QStringLiteral(": the way back"));
        if (HasFatalFailure())
            return;
        if (auto shown = WaitForWindow(onTheWayBack, step + QStringLiteral(": the way back")); shown && IsThankYou(*shown)) {
            TShownWindow thanks;
            ASSERT_TRUE(ScreenShowsWindow(IsThankYou, step + QStringLiteral("-c-thank-you"), &thanks));
            ASSERT_TRUE(ClickUntilWindow(SlideArrow(thanks), IsTransferDialog, step + QStringLiteral(": the transfer window")));
        }
        ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsTransferDialog(w) && w.Active && w.Modal; },
                                  step + QStringLiteral(": the transfer window, in front and taking the input"), back));
        ASSERT_TRUE(ScreenShowsWindow(IsTransferDialog, step + QStringLiteral("-d-back"), back));
    }
};

} // namespace

TEST_F(TransferKeyOnXTest, ATypedKeyOutlastsALockAndAWrongCodeAndShowsInTwoLines)
{
    TShownWindow main, editor, transfer;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ClickThrough(main, QStringLiteral("Image79"), IsEditor, QStringLiteral("key-1-editor"), &editor));
    ASSERT_TRUE(ClickThrough(editor, QStringLiteral("ImportBtn"), IsTransferDialog, QStringLiteral("key-2-transfer"),
                             &transfer));

    // A key with its last digit mistyped: refused at once, without a relay.
    QString digits = TransferKey::New();
    digits[39] = QLatin1Char(digits[39] == QLatin1Char('7') ? '3' : '7');
    const QString grouped = TransferKey::Grouped(digits);
    const auto field = transfer.Control(QStringLiteral("CodeEdit"));
    ASSERT_TRUE(field);
    X.Click(field->center());
    X.Type(digits); // the field puts the blanks between the groups itself
    ASSERT_TRUE(WaitForKeyShown(grouped, QStringLiteral("key-3-typed"), &transfer));
    ASSERT_TRUE(ScreenShowsWindow(IsTransferDialog, QStringLiteral("key-3-typed"), &transfer));

    // A lock, and the way back: the key is still there.
    ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, QStringLiteral("key-4: the lock's picture screen")));
    UnlockBackToTheTransferWindow(QStringLiteral("key-4"), &transfer);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForKeyShown(grouped, QStringLiteral("key-5-after-the-lock"), &transfer));

    // Return: "Wrong CODE!", and the key is left to correct.
    X.Key("Return");
    const auto wrongCode = [](const TShownWindow& w) { return w.HasText(QStringLiteral("Wrong CODE!")); };
    ASSERT_TRUE(WaitForKeyShown(grouped, QStringLiteral("key-6-wrong-code"), &transfer, wrongCode));
    ASSERT_TRUE(ScreenShowsWindow(
        [&](const TShownWindow& w) { return IsTransferDialog(w) && wrongCode(w); }, QStringLiteral("key-6-wrong-code"),
        &transfer));
    // A second lock over the refused key: the message and the key come back.
    ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, QStringLiteral("key-7: the lock's picture screen")));
    UnlockBackToTheTransferWindow(QStringLiteral("key-7"), &transfer);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForKeyShown(grouped, QStringLiteral("key-8-after-the-second-lock"), &transfer, wrongCode));
    EXPECT_TRUE(ProgramAnswers()) << ProgramEnd().toStdString();
}
