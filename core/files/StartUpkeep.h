#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace qm::StartUpkeep {

// What every start does to the data folders before it looks at the
// databases: modes loosened since the last run made private again, a
// restore stopped halfway put right, a backup stopped halfway removed. The
// program begins it at exec on a thread of its own, while the window
// system loads; the data module then takes it as done (waiting for it while
// it still runs), or runs it itself when none was begun.

// Runs it on the calling thread.
void Run();
// Runs it on a thread of its own, then calls then on that thread (the
// vault's probe is begun there, after any restore was put right); nothing
// while one begun is not yet taken.
void BeginAhead(std::function<void()> then = {});
// Waits for the one begun ahead and takes it: true when it ran to its end,
// false when none was begun (or it was taken already) or it failed.
bool TakeAhead();
// Waits for the one begun ahead, if any, without taking it.
void WaitAhead();
// What the last run found that the user is to be told (which vault they
// have after a restore that did not finish), once; empty when nothing.
QString TakeNotice();
// The folders and files whose group's and others' bits the last run took
// away (TightenPrivateModes).
QStringList Tightened();

} // namespace qm::StartUpkeep
