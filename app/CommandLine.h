#pragma once
#include <QObject>
#include <QString>

namespace qm {

class TInstanceChannel;
class TInstanceGuard;

// What the command line gives the program: "quillmere PATH" with a face
// pack (.qmf) or a single-destination file (.qid).

// The file named on the command line, absolute; empty when none is named.
QString HandedFileArgument(int argc, char* argv[]);

// A second start while an instance runs: the file goes to that instance
// through the channel beside the single-instance lock, and this start ends
// (0). Without a file it ends silently. A file that cannot be handed over
// is said so (1).
int HandToRunningInstance(const TInstanceGuard& guard, const QString& file, int argc, char* argv[]);

// The running instance's side: takes the file of its own command line and
// those that later starts hand over. A file is checked first (a foreign or
// unreadable one is said so and changes nothing); a good one waits in
// Model::AttachFilePath for the main window, which opens it once the face
// challenge has been passed.
class TFileHandOver : public QObject {
    Q_OBJECT
public:
    explicit TFileHandOver(QObject* parent = nullptr);
    ~TFileHandOver() override;
    // Listens for later starts (logged when it cannot).
    void Listen(const TInstanceGuard& guard);
    void Take(const QString& file);

private:
    TInstanceChannel* FChannel = nullptr;
};

} // namespace qm
