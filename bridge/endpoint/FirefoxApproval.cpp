/*
 * Decides which Firefox extensions the endpoint serves. The settings list is parsed into
 * lower-case identities and cached by settings generation. Under one mutex, TFirefoxApproval keeps
 * the single identity being asked about, the identities put off meanwhile, and those refused this
 * run. Allows starts a question through the asker, and Asking, Answer and PutOff then record or
 * end it; FAsking is cleared only by Answer or PutOff for that same identity.
 */
#include "bridge/endpoint/FirefoxApproval.h"

#include "core/AppSettings.h"
#include "core/LogFile.h"

#include <QRegularExpression>

namespace qm {
namespace {

const QLatin1String kScheme("moz-extension://");

bool IsIdentity(const QString& id)
{
    static const QRegularExpression kForm(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return kForm.match(id).hasMatch();
}

} // namespace

QStringList FirefoxExtensionIds()
{
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    const QString text = AppSettings::Value(QLatin1String(FirefoxExtensionIdsKey)).toString().trimmed();
    QStringList ids;
    for (QString id : text.split(kSeparators, Qt::SkipEmptyParts)) {
        id = id.toLower();
        if (id.startsWith(kScheme))
            id = id.mid(kScheme.size());
        if (id.endsWith(QLatin1Char('/')))
            id.chop(1);
        if (IsIdentity(id))
            ids << id;
        else
            LogFileAdd(QStringLiteral("THttpEndpoint: %1 holds an entry that is not a Firefox extension identity; "
                                      "it is ignored")
                           .arg(QLatin1String(FirefoxExtensionIdsKey)));
    }
    return ids;
}

QString FirefoxExtensionIdOf(const QString& origin)
{
    // Here the scheme test is case-sensitive and a trailing slash is kept, so such an origin gives
    // an empty identity.
    if (!origin.startsWith(kScheme))
        return {};
    const QString id = origin.mid(kScheme.size()).toLower();
    return IsIdentity(id) ? id : QString();
}

TFirefoxApproval::TFirefoxApproval(TAsk ask) : FAsk(std::move(ask)) {}

const QStringList& TFirefoxApproval::Allowed()
{
    const quint64 generation = AppSettings::Generation();
    // The list is re-read only when the settings' generation differs from the one it was last read
    // at, so unchanged settings are not parsed again.
    if (generation != FGeneration) {
        FAllowed = FirefoxExtensionIds();
        FGeneration = generation;
    }
    return FAllowed;
}

bool TFirefoxApproval::Allows(const QString& id)
{
    bool ask = false;
    {
        std::lock_guard lock(FMutex);
        if (Allowed().contains(id))
            return true;
        // Refused at once when the identity was refused earlier this run, when questions have
        // stopped, when there is no asker, or when this identity's own question is still open.
        if (FRefused.contains(id) || FRefusals >= RefusalsPerRun || !FAsk || FAsking == id)
            return false;
        if (FAsking.isEmpty()) {
            FAsking = id;
            ask = true;
        } else {
            if (FPutOff.contains(id))
                return false;
            FPutOff.insert(id);
        }
    }
    if (!ask) {
        LogFileAdd(QStringLiteral("THttpEndpoint: an unknown Firefox extension asks to be served; put off while "
                                  "the question about another one is under way"));
        return false;
    }
    // The asker is called outside the lock because Post can call PutOff straight back when there
    // is no application, and PutOff takes the same non-recursive mutex. The request that starts a
    // question is itself refused.
    FAsk(shared_from_this(), id);
    return false;
}

void TFirefoxApproval::Asking(const QString&)
{
    LogFileAdd(QStringLiteral("THttpEndpoint: an unknown Firefox extension asks to be served; the user is asked"));
}

bool TFirefoxApproval::Answer(const QString& id, bool allowed)
{
    bool stopped = false;
    {
        std::lock_guard lock(FMutex);
        if (FAsking == id) {
            FAsking.clear();
            FPutOff.clear();
        }
        if (!allowed) {
            if (!FRefused.contains(id)) {
                FRefused.insert(id);
                // A refusal counts once per identity. Only the answer that brings the count
                // exactly to RefusalsPerRun returns true, so the end of the questions is reported
                // once.
                stopped = ++FRefusals == RefusalsPerRun;
            }
        } else if (!Allowed().contains(id)) {
            // The user's own entries stay as they were written.
            const QString text = AppSettings::Value(QLatin1String(FirefoxExtensionIdsKey)).toString().trimmed();
            AppSettings::SetValue(QLatin1String(FirefoxExtensionIdsKey),
                                  text.isEmpty() ? id : text + QStringLiteral(", ") + id);
        }
    }
    LogFileAdd(allowed ? QStringLiteral("THttpEndpoint: the user allowed a Firefox extension (kept under %1)")
                             .arg(QLatin1String(FirefoxExtensionIdsKey))
                       : QStringLiteral("THttpEndpoint: the user refused a Firefox extension for this run"));
    if (stopped)
        LogFileAdd(QStringLiteral("THttpEndpoint: the user refused %1 Firefox extensions in this run; no more "
                                  "questions about Firefox extensions until Quillmere is started again")
                       .arg(RefusalsPerRun));
    return stopped;
}

void TFirefoxApproval::PutOff(const QString& id, const QString& reason)
{
    {
        std::lock_guard lock(FMutex);
        if (FAsking == id) {
            FAsking.clear();
            FPutOff.clear();
        }
    }
    LogFileAdd(QStringLiteral("THttpEndpoint: the question about an unknown Firefox extension is put off (%1); "
                              "its next request asks again")
                   .arg(reason));
}

bool TFirefoxApproval::IsAsking(const QString& id) const
{
    std::lock_guard lock(FMutex);
    return FAsking == id;
}

bool TFirefoxApproval::StoppedAsking() const
{
    std::lock_guard lock(FMutex);
    return FRefusals >= RefusalsPerRun;
}

} // namespace qm
