#pragma once
#include "../ProgramRunFixture.h"
#include "GridCells.h"
#include "ScreenMarks.h"
#include "XServer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace qm::test {

// One row of a list as the program reports it.
struct TShownRow {
    QString List; // the list's name
    QString Text;
    QRect Rect;   // on the screen
};

// One top-level window as the program reports it (its own view of itself).
struct TShownWindow {
    QString Class;
    QString Name;
    QRect Rect;
    unsigned long WinId = 0;
    bool Active = false;
    bool Minimized = false;
    bool Modal = false;   // the modal window in force, which alone takes input
    bool Exposed = true;  // the window system shows some of it
    bool Hiding = false;  // it has asked to hide itself (it opened another window)
    QString GrabPath;
    QString Focus; // the control with the keyboard focus
    QStringList Texts;
    QJsonArray Controls;
    QList<TShownRow> Rows;

    bool HasText(const QString& text) const;
    // The first visible control of that name (or class, "class:Name"), its place on the screen.
    std::optional<QRect> Control(const QString& nameOrClass) const;
    // The scale that control is drawn at (that of its page; 1 when not reported).
    qreal ControlScale(const QString& nameOrClass) const;
    QList<QRect> ControlsOfClass(const QString& className) const;
    std::optional<QRect> ButtonWithText(const QString& text) const;
};

// How the screen at a window's place compares with what the window renders.
struct TScreenCheck {
    bool Mapped = false;
    QRect Place;             // where the X server has the window
    double OnScreen = 0;     // the share of it that lies on the screen (0..1)
    QStringList CoveredBy;   // windows stacked above it at its place
    double Matching = 0;     // share of the pixels on the screen that agree (0..1)
    double Black = 0;        // share of the screen's pixels that are black
    int GrabColours = 0;     // distinct colours in the window's own picture (a blank one has 1)
    QString Detail() const;
};

// Runs the real program on a private X server (Xvfb with no window manager,
// or with openbox) and acts on it like a user: real pointer and key events,
// the screen's own pixels.
class RealXFixture : public ProgramRunFixture {
protected:
    void StartServer(bool withWindowManager);
    QProcessEnvironment XEnvironment() const;
    QString ReportFolder() const { return Root + QStringLiteral("/report"); }
    QString ShotFolder() const;

    // The program's visible windows, newest report; minimised ones (which
    // may stand on a screen without a window manager) only when asked for.
    QList<TShownWindow> Report(bool withMinimized = false) const;
    // The program's answer to one request line of its window report; empty
    // when none came, and then a program that has answered before is
    // checked for a freeze (FStoppedAnswering).
    QByteArray Ask(const QByteArray& request) const;
    // Empty while the program runs and answers; otherwise how it ended (its
    // exit status, or the signal by name), that it stopped answering, or
    // that it never answered since it started, and the last lines it wrote
    // (standard error and output, and its daily log).
    QString ProgramEnd() const;
    // How the ended program ended: "ended with exit status 0", "was killed
    // by signal 11 (SIGSEGV, Segmentation fault)".
    QString HowItEnded() const;
    // The program runs and answers (no freeze seen).
    bool ProgramAnswers() const;

    // The windows' timers held still while the test looks at a passing
    // screen (the lock-out with its countdown), and let go again.
    bool HoldClock();
    bool ReleaseClock();
    // The lock-out state the program keeps in its settings file.
    int StoredFailureCount() const;
    qint64 StoredLockedUntil() const;

    // Where the layout puts the program's windows: the frame's top left
    // corner 30 px from the top of the work area, centred in it, and the
    // size of the inside (the lock screen's share of the work area, which
    // every later window takes over).
    QRect LayoutPlace() const;
    // Whether the window lies wholly on the screen and, for the program's
    // own windows (not message boxes nor the full-screen backdrop), at the
    // layout's place and size; why not in *why.
    bool InItsPlace(const TShownWindow& window, QString* why) const;
    // The frame of a framed window at the layout's size, as last seen.
    mutable QSize FramedSize;
    // Whether a message box (any window not of the program's own kinds)
    // stands where Qt places one: centred on a window of the program or on
    // the screen; why not in *why.
    bool Centred(const TShownWindow& box, QString* why) const;
    // The window's list begins with rows that show these names, in this
    // order, top first on the screen: the screen at each of its first rows
    // (where the report puts them) must show its name as the list draws it
    // (DejaVu Sans Bold in the program's ink, scaled as the window's page),
    // read by comparing the row's pixels with a rendering of each name;
    // false (why in *why, with the names the rows show from the top) when a
    // row is missing, blank, or shows another name. A list that moves (a
    // notice above it comes or goes) is read again where the program puts
    // its rows now, for a few seconds.
    bool RowsDrawn(const TShownWindow& window, const QStringList& texts, QString* why) const;
    // The same, read once from the window as reported.
    bool RowsDrawnNow(const TShownWindow& window, const QStringList& texts, QString* why) const;
    // What a control that the paths click shows a user, as the test draws
    // it itself: the picture of the program's images the control shows, its
    // caption, or the test's drawing of it; none for a control it does not
    // know. (`screenScale`: the screen's pixels per pixel of Qt's, for the
    // lines a control draws at a fixed width.)
    static std::optional<TMark> MarkOf(const TShownWindow& window, const QString& control, qreal screenScale = 1);
    // Whether the screen at the window's control shows the mark (compared
    // with the test's own rendering of it, never with the window's own
    // picture); why not in *why, with the screen and the rendering written
    // under screenshots/.
    bool MarkShown(const TShownWindow& window, const QString& control, const TMark& mark, QString* why) const;
    bool MarkShownIn(const QRect& area, qreal scale, const TMark& mark, const QString& file, QString* why) const;
    // Whether the screen in the area shows one of the marks (the words a
    // heading says in each of its states, each second of a countdown: the
    // likeliest first); why not in *why, with the screen and the nearest
    // rendering written beside `file`.
    bool OneOfMarksShownIn(const QRect& area, qreal scale, const std::vector<TMark>& marks, const QString& file,
                           QString* why) const;
    // The first of the marks (the likeliest first) that the shot of the
    // area shows, in *found; false when none is like enough, why in *why
    // (the shot and the nearest rendering written beside `file`).
    bool BestMarkIn(const QImage& shot, const QRect& area, qreal scale, const std::vector<TMark>& marks,
                    const QString& file, TMarkFound* found, QString* why) const;
    // The control shows its mark (MarkOf); fails the test when it does not,
    // or when the test knows no mark for it.
    bool ExpectMark(const TShownWindow& window, const QString& control, const QString& step);
    // What the window must show besides what the clicks rely on, read from
    // the screen against what belongs there (never against the window's
    // own picture): every cell of a challenge grid its picture (GridShown)
    // and the grid its heading (HeadingShown), every question box its words
    // and its answers' words (WordsShown), the lock-out screen its words
    // and countdown (LockOutShown). False with the reasons in *why.
    bool ContentShown(const TShownWindow& window, QString* why) const;
    // Waits (bounded) until the screen shows the window's content; fails the
    // test, saying what is missing, when it never does.
    bool ExpectContentShown(const TShownWindow& window, const QString& step);
    // The grid has every cell of its design (nine on a 3x3 grid), each read
    // where the design puts it, whatever cells the program reports; each
    // shows a picture that belongs there: an own face (or the add-face
    // picture while the user has too few) or a picture of the picture
    // library (a decoy), each decoy another one; at least one of each. A
    // cell missing, blank, or showing another picture is named in *why.
    bool GridShown(const TShownWindow& grid, QString* why) const;
    // The design of the grid the window shows (by its visible layout).
    static std::optional<TGridDesign> GridDesignShown(const TShownWindow& grid);
    // The heading above the grid, between the top bar and the grid's frame,
    // says what the grid asks: "Pick your face" (the faces a grid of its kind
    // asks for), or that the vault is not protected while it holds fewer
    // own faces, in the heading's bold type.
    bool HeadingShown(const TShownWindow& grid, QString* why) const;
    // The question's words, as the test lays them out in the design's type
    // and ink, stand where the question box's text is (the question window's
    // and the message box's), and each answer's words on its button
    // (AnswerWordsOf).
    bool WordsShown(const TShownWindow& window, QString* why) const;
    // The words an answer of a question box shows, as the program names
    // it, in the type and ink its button draws them: the message box's
    // buttons bold 15, white on the confirm button's accent (OK, Yes) and in
    // ink on a refusing one's card (No, Cancel); the question window's
    // choices bold 18 in ink; the video question's answers as the design has
    // them (MarkOf). None for another control.
    static std::optional<TMark> AnswerWordsOf(const TShownWindow& window, const QJsonObject& control);
    // The lock-out screen says "Incorrect", "Sorry" and "Authentication
    // required for access" in the after-unlock screens' words, and counts
    // down in red: "Retry in 3 seconds" ... "Retry now" for the lock-out the
    // settings file holds, at whatever second it stands.
    bool LockOutShown(const TShownWindow& screen, QString* why) const;
    // The pictures that may stand in a grid's cells: the library's (and the
    // user's look-alikes), and the own faces.
    QList<QImage> DecoyPictures() const;
    QList<QImage> OwnFacePictures() const;
    // the library's pictures, read once per library (it does not change while a test runs)
    mutable QList<QImage> FLibraryPictures;
    mutable QString FLibraryPicturesOf;
    // Words typed into (or loaded into) a field of the editor: DejaVu Sans
    // Bold 16 for the name, in the fields' blue.
    static TMark NameFieldWords(const QString& text);
    // Words of a destination's note: DejaVu Sans 14 in the note's blue.
    static TMark NoteWords(const QString& text);
    // Waits (bounded, deadlineMs) until a window that `which` accepts shows
    // the words at its control on the screen (compared with the test's
    // rendering of them); fails the test naming the control and the words
    // when it never does. The window last seen in *shown.
    bool ExpectWordsAt(const std::function<bool(const TShownWindow&)>& which, const QString& control,
                       const TMark& words, const QString& step, TShownWindow* shown = nullptr,
                       int deadlineMs = 15000);
    // The thank-you screen says "Authenticated" and "Thank You" on the screen.
    void ExpectThankYouWords(const TShownWindow& thanks, const QString& step);
    // And shows its picture (a new vault's: the default lock-screen picture)
    // with them.
    void ExpectThankYouScreen(const TShownWindow& thanks, const QString& step);
    // A click on a control (ClickThrough, ClickControl, the slides) first
    // checks that it shows its mark when the test knows one; while this is
    // set, a control whose mark the test does not know fails the test.
    bool EveryMarkKnown = false;
    // Whether the screen at the window's control shows the picture (scaled
    // to the control, compared in blocks); why not in *why.
    bool PictureShown(const TShownWindow& window, const QString& control, const QImage& picture, QString* why) const;
    // Whether the screen at the place (screen pixels) shows the picture of
    // the program's images folder drawn over the whole of it: its solid
    // pixels in their colours, and nothing of them where it is clear; why not
    // in *why, with the screen and the rendering written to file-*.png.
    bool PictureDrawnOver(const QRect& place, const QString& picture, const QString& file, QString* why) const;
    // The picture screen (or thank-you screen) shows the wordmark in its bar
    // (the report's places are Qt's pixels, screenScale screen pixels each).
    void ExpectWordmark(const TShownWindow& screen, qreal screenScale, const QString& step);
    // The lock-screen picture of a new vault (the default one beside the program).
    static QImage DefaultLockScreenPicture();
    // Waits (bounded) for a visible window the test recognises; empty when none came.
    std::optional<TShownWindow> WaitForWindow(const std::function<bool(const TShownWindow&)>& which,
                                              const QString& what, int deadlineMs = 60000,
                                              bool withMinimized = false) const;
    bool WaitForWindow(const std::function<bool(const TShownWindow&)>& which, const QString& what,
                       TShownWindow* shown) const
    {
        const auto w = WaitForWindow(which, what);
        if (w)
            *shown = *w;
        return bool(w);
    }
    // Waits (bounded) until the screen at the window's place shows what the
    // window renders; writes both pictures under screenshots/ as <step>-screen
    // and <step>-window. Fails the test when it never does, saying what went
    // wrong: no such window came (what the program shows instead, each
    // window with whyNot's reason when given), it came and went (a lock that
    // came back says so), or how the screen differs from it.
    bool ScreenShowsWindow(const std::function<bool(const TShownWindow&)>& which, const QString& step,
                           TShownWindow* shown = nullptr, int deadlineMs = 30000,
                           const std::function<QString(const TShownWindow&)>& whyNot = {});
    // Clicks and waits (bounded) for the click's effect; clicks again when
    // nothing happened, as a user would.
    bool ClickUntil(const QPoint& at, const std::function<bool()>& done, const QString& what);
    bool ClickUntilWindow(const QPoint& at, const std::function<bool(const TShownWindow&)>& which, const QString& what);
    // Clicks the window's named control until the window it leads to comes
    // (its mark checked first), and waits until the screen shows that window.
    bool ClickThrough(const TShownWindow& from, const QString& control,
                      const std::function<bool(const TShownWindow&)>& to, const QString& step, TShownWindow* shown);
    // Clicks the window's named control until the window it leads to comes
    // (its mark checked first).
    bool ClickControl(const TShownWindow& from, const QString& control,
                      const std::function<bool(const TShownWindow&)>& to, const QString& what);
    // Slides a start or thank-you screen until the window it leads to comes
    // (its arrow's mark checked first).
    bool SlideUntilWindow(const TShownWindow& screen, const std::function<bool(const TShownWindow&)>& to,
                          const QString& what);
    // Presses a key (on the window that has the keyboard) until the window comes.
    bool KeyUntilWindow(const char* keysym, const std::function<bool(const TShownWindow&)>& which, const QString& what);
    // Acts until done (bounded); a failure says what the screen and the
    // program were at (`detail` adds what the action needs, such as the
    // windows at a click's point). An act that seems unnoticed is done
    // again, unless `stillAimed` says it would now reach something else
    // (the window it was meant for has gone: the act was noticed, and what
    // it leads to is slow to come).
    bool ActUntil(const std::function<void()>& act, const std::function<bool()>& done, const QString& action,
                  const QString& what, const std::function<QString()>& detail = {},
                  const std::function<bool()>& stillAimed = {});
    // The program's windows as it reports them, and the last lines of its log.
    QString Situation() const;
    // One window for a message: class, name, X window, place, state (and
    // its first texts).
    static QString WindowLine(const TShownWindow& w, bool withTexts = false);
    // The last lines the program wrote (empty: none), and of its log.
    QString OutputTail(int count) const;
    QString LogTail() const;
    bool AnyWindow(const std::function<bool(const TShownWindow&)>& which) const;
    // The screen at the window's place beside its own picture; the windows
    // that cover it named from the report (a new one is asked for when none
    // is given).
    TScreenCheck Compare(const TShownWindow& window, QImage* screen, QImage* own,
                         const QList<TShownWindow>* report = nullptr) const;
    // A window on the X server named as the program reports it (class,
    // name, place, texts), or as X knows it when it is not the program's.
    static QString Named(const TXWindow& x, const QList<TShownWindow>& report);
    // A window of the lock: the lock screen or its picture screen.
    static bool IsLockWindow(const TShownWindow& w);
    // "the vault locked (again) meanwhile ...; " when the report shows a
    // window of the lock that `which` does not wait for; empty otherwise.
    static QString LockCameBack(const QList<TShownWindow>& report, const std::function<bool(const TShownWindow&)>& which);
    // The program's windows in sight (the backdrop and those about to hide
    // themselves left out), to be found again after an unlock.
    QList<TShownWindow> WindowsInSight() const;
    // After an unlock: every window that was in sight before the lock is
    // again (waited for, bounded); fails the test naming those that stay
    // hidden.
    bool WindowsBack(const QList<TShownWindow>& before, const QString& step);

    // The windows on the way in, as the program reports them.
    static bool IsPictureScreen(const TShownWindow& w); // the lock screen of a vault with a lock-screen picture
    // A new vault holds the default lock-screen picture: its first screen
    // is the picture screen (never the plain lock screen).
    static bool IsFirstScreen(const TShownWindow& w) { return IsPictureScreen(w); }
    static bool IsThankYou(const TShownWindow& w);
    static bool IsGrid(const TShownWindow& w);
    static bool IsLockOut(const TShownWindow& w);
    static bool IsMainWindow(const TShownWindow& w);
    static bool IsExitQuestion(const TShownWindow& w);
    static bool IsEditor(const TShownWindow& w);
    static bool IsSaveQuestion(const TShownWindow& w); // the editor's "Save Changes?"
    // The arrow that slides a start or thank-you screen.
    static QPoint SlideArrow(const TShownWindow& w);

    // The X server (StartServer), a new vault and the program on it (with
    // ProgramEnvironment); its first screen on the screen. Fails the test
    // when it does not come.
    void StartProgramOnX(bool withWindowManager, TShownWindow* first);
    virtual QProcessEnvironment ProgramEnvironment() const { return XEnvironment(); }
    // The way in, as a user: twelve own faces and what SeedVault adds, the
    // slide, the grid (first a wrong face when asked for: the lock-out
    // screen, then a new grid), the own face, the thank-you screen's slide;
    // the main window.
    void UnlockToMainWindow(const TShownWindow& first, TShownWindow* main, bool wrongFaceFirst = false);
    virtual void SeedVault() {}
    // Both: the program unlocked, on a plain X server or under the window
    // manager; its main window.
    void StartUnlockedOnX(TShownWindow* main, bool withWindowManager = false);
    // The destinations the seeded vault shows at the top of its list.
    static QStringList SeededNames();
    void SeedDestinations() const;
    // A grid passed with the own face on it.
    void PassGrid(const TShownWindow& grid, const std::function<bool(const TShownWindow&)>& then, const QString& what);
    // A decoy picked on the 3x3 grid with the windows' timers held (the
    // caller lets them go), until the lock-out screen comes; fails the test
    // and gives false when the grid shows no one own face, or takes the
    // pick.
    bool PickWrongFace(const TShownWindow& grid, const QString& step);
    // A decoy picked on the grid: the grid refuses it, the program counts
    // the failure and locks out for 3 s; the lock-out screen on the screen
    // (<step>a-lock-out, the windows' timers held meanwhile), then a new grid
    // (<step>b-grid-after-lock-out) in *grid.
    void RefuseWrongFace(TShownWindow* grid, const QString& step);

    // Own faces: pictures no decoy resembles (a magenta card with a white ring).
    static QImage OwnFace(int index);
    void SeedOwnFaces(int count) const;
    // The grid's cells that show an own face, read from the screen.
    QList<QRect> OwnFacesOnScreen(const TShownWindow& grid) const;

    void TearDown() override;

    TXServer X;
    std::unique_ptr<QProcess> Program;
    mutable QByteArray FOutput; // what the program wrote so far
    // Why the running program is taken for frozen (empty: it is not): its
    // window report got no answer, and its windows do not answer an X ping.
    mutable QString FStoppedAnswering;
    // The process id of the program once its window report has answered
    // (before that it is starting, and no answer is no freeze).
    mutable qint64 FAnsweredBy = 0;
    QString Mode; // "plain" or "openbox", part of the screenshot names
};

} // namespace qm::test
