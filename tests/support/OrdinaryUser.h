#pragma once
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace qm::test {

// An ordinary account to run a program as, whose rights the file modes
// limit (root's are not): as root, the user nobody through setpriv; as any
// other account, that account itself.
struct TOrdinaryUser {
    QStringList Prefix; // the command's words before the program (empty: run as is)
    uid_t Uid = 0;
    gid_t Gid = 0;
    QString Name;
    QString Missing; // why there is none (setpriv or nobody missing); empty when there is
};
TOrdinaryUser OrdinaryUser();

// A file or folder that keeps the ordinary account out, as a case of a test:
// its mode, whether another account owns it, what the program calls it and
// the fix it gives.
struct TUnreachable {
    QString Path;
    const char* What;
    int Mode;
    bool OtherOwner;
    QString Fix;
};

// Gives the folder and everything below it to the account (links
// themselves, not what they lead to).
void GiveTree(const QString& root, uid_t uid, gid_t gid);

// While it stands, every folder above path lets other users pass through
// it (as the system's own temporary folder does), so that a program run as
// another user reaches the home the test gave to that user; a temporary
// folder made for the tests alone (mode 0700) would stop it at the door.
// Tests run at once share those folders: each holds a shared lock while it
// stands, the modes a test changed are written down in the temporary
// folder, and the last test to end puts back every one of them (a test that
// found a folder passable may stand on another test's change).
class TPassableAbove {
public:
    explicit TPassableAbove(const QString& path);
    ~TPassableAbove();
    TPassableAbove(const TPassableAbove&) = delete;
    TPassableAbove& operator=(const TPassableAbove&) = delete;

private:
    int FStanding = -1; // the shared lock held while this stands
};

} // namespace qm::test
