#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace qm {

// The settings key of the Firefox extensions the user allowed: the
// identities (the UUID of "moz-extension://<UUID>") separated by commas or
// blanks. The program adds to it when the user allows one.
inline constexpr const char* FirefoxExtensionIdsKey = "Firefox/ExtensionIds";

// The Firefox extension identities of the settings, lower case; none when
// the setting is absent or empty. Invalid entries are logged and ignored.
QStringList FirefoxExtensionIds();

// The identity of a Firefox extension's origin "moz-extension://<UUID>",
// lower case; empty when the origin is not one.
QString FirefoxExtensionIdOf(const QString& origin);

// Which Firefox extensions the endpoint serves. Firefox gives each installed
// extension a random identity per profile, so no list can ship with the
// program: an extension is served when the settings list it, and an unknown
// one is refused until the user allows it once, in a question of the
// program that names its origin (the answer Yes is added to the settings).
// One the user refused is refused without a question for the rest of the
// run.
//
// Allows runs on the endpoint's worker threads and never waits for the
// user: it refuses the request, hands the question to the asker (which
// passes it to the UI thread and returns) and returns. One unknown
// extension is asked about at a time: until its question is answered or
// put off, its requests are refused without another question, and those of
// other unknown extensions are refused and put off (logged once per
// extension and question). After the user has refused RefusalsPerRun
// extensions, no more questions come in that run: said once in the log and
// by the answer that ended them (Answer gives true). Thread-safe.
class TFirefoxApproval : public std::enable_shared_from_this<TFirefoxApproval> {
public:
    // Called on a worker thread with the identity to ask about; must not block.
    using TAsk = std::function<void(std::shared_ptr<TFirefoxApproval> approval, const QString& id)>;
    static constexpr int RefusalsPerRun = 2;

    explicit TFirefoxApproval(TAsk ask);

    // Whether the extension of this identity (lower case) is served now.
    bool Allows(const QString& id);
    // The question is on the user's screen now (logged).
    void Asking(const QString& id);
    // The user's answer: Yes adds the identity to the settings, No refuses
    // it for the rest of the run. True when this refusal ends the questions
    // of the run.
    bool Answer(const QString& id, bool allowed);
    // The question could not be asked now (the vault is locked, the program
    // is ending: the reason is logged); the extension's next request asks
    // again.
    void PutOff(const QString& id, const QString& reason);

    // Whether a question about the identity is under way.
    bool IsAsking(const QString& id) const;
    // The user refused RefusalsPerRun extensions: nothing more is asked.
    bool StoppedAsking() const;

private:
    const QStringList& Allowed(); // under FMutex

    const TAsk FAsk;
    mutable std::mutex FMutex;
    QStringList FAllowed;
    quint64 FGeneration = 0; // of the settings FAllowed was read from
    QString FAsking;         // the one extension a question is under way for; empty: none
    QSet<QString> FPutOff;   // others refused while it is, each logged once
    QSet<QString> FRefused;
    int FRefusals = 0;
};

} // namespace qm
