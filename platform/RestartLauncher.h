#pragma once
#include <QString>
#include <memory>

namespace qm {

// Starts the program again after this run has ended: a process of its own,
// detached, waits three seconds (time for this instance to end and give up
// its single-instance lock), changes to the program's folder and runs the
// program. Folder and program are handed over as arguments, never as script
// text.
class IRestartLauncher {
public:
    virtual ~IRestartLauncher() = default;
    // False when the helper could not be started.
    virtual bool LaunchAfterExit(const QString& folder, const QString& program) = 0;
};

// The real one: /bin/sh -c 'sleep 3; cd "$1" && exec "$2"' sh <folder> <program>.
class TShellRestartLauncher final : public IRestartLauncher {
public:
    bool LaunchAfterExit(const QString& folder, const QString& program) override;
    // The script the shell runs (its arguments follow it).
    static QString Script();
};

// The launcher in use (the shell one unless replaced; tests replace it).
IRestartLauncher& RestartLauncher();
void SetRestartLauncher(std::unique_ptr<IRestartLauncher> launcher); // nullptr: the shell one

} // namespace qm
