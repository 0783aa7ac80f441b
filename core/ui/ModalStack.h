#pragma once
#include <QList>

class QWidget;

namespace qm {

// The windows in a modal run (TBaseForm::exec, RunModal), oldest first, and
// the order of the questions among them: the newest question is the one in
// front, and no question box stands in sight while a newer run blocks it.
//
// A run that begins while a question box of an older run stands in sight (a
// message box or the shared question window, as the exit question when the
// endpoint asks about a Firefox extension) takes that box out of sight: it
// could take no answer meanwhile, and a box that stays on top would cover
// the newer window. The newer window is raised and made active once shown.
// When the newer runs have ended, the box comes back where it stood, in
// front and active, and still waits for its answer; not while the program
// is ending, and not while a newer run (the lock's) is still under way.
//
// UI thread only.
class TModalStack {
public:
    // One window's modal run: made when the run begins (before the window
    // is shown), ended when the object goes.
    class TRun {
    public:
        explicit TRun(QWidget* window);
        ~TRun();
        TRun(const TRun&) = delete;
        TRun& operator=(const TRun&) = delete;

        // Once the window is shown: it comes in front and takes the input.
        void Shown();

    private:
        QWidget* FWindow;
    };

    // Brings back the newest question box set aside when no newer run is
    // left, in front; raises the newest question box in sight otherwise.
    // Called when a run ends and when the lock returns the windows it took
    // aside.
    static void Settle();
    // A message box or the shared question window (and the windows made
    // from it): the windows that step aside for a newer run.
    static bool IsQuestionBox(const QWidget* window);
    // The windows in a modal run, oldest first, and those of them set aside.
    static QList<QWidget*> Runs();
    static QList<QWidget*> SetAside();
};

} // namespace qm
