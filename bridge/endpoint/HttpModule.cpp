/*
 * Loads the HTTP module on the first switch-on and passes every call of the endpoint interface on
 * to the endpoint the module makes. SetActive(true) attempts the load at most once per object.
 * After a failed load, FReal stays null, so later calls do nothing and the queries report off and
 * no notice. The notice handler is kept here as well, so that a handler set before the load still
 * reaches the module's endpoint.
 */
#include "bridge/endpoint/HttpModule.h"
#include "core/LogFile.h"

#include <QCoreApplication>
#include <QLibrary>

namespace qm {

QString HttpModule::DefaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillmere-http.so");
}

TModuleHttpEndpoint::TModuleHttpEndpoint(TMainDM& dm, QString modulePath) : FDM(dm), FModulePath(std::move(modulePath))
{
}

TModuleHttpEndpoint::~TModuleHttpEndpoint()
{
    // The module's endpoint goes first; the module itself is never unloaded.
    FReal.reset();
}

bool TModuleHttpEndpoint::IsActive() const { return FReal && FReal->IsActive(); }

QString TModuleHttpEndpoint::Notice() const { return FReal ? FReal->Notice() : QString(); }

void TModuleHttpEndpoint::SetNoticeHandler(std::function<void()> handler)
{
    // Kept even without an endpoint, because a later load hands it on.
    FNoticeHandler = std::move(handler);
    if (FReal)
        FReal->SetNoticeHandler(FNoticeHandler);
}

void TModuleHttpEndpoint::SetActive(bool active)
{
    if (!active) {
        if (FReal)
            FReal->SetActive(false);
        return;
    }
    if (!FReal && !FTried) {
        // Set before loading, so a failed load is not attempted again on the next switch-on.
        FTried = true;
        LogFileAdd(QStringLiteral("HttpModule.Load"));
        QLibrary library(FModulePath);
        // Its symbols stay its own; it finds the program's in the program.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // Null when the file cannot be loaded or does not export the entry; the parts then stay
        // empty and no endpoint is made.
        const auto entry = reinterpret_cast<THttpModuleEntry>(library.resolve(HttpModuleEntryName));
        THttpModuleParts parts;
        if (entry)
            entry(&parts);
        if (parts.MakeEndpoint)
            FReal = parts.MakeEndpoint(FDM);
        if (FReal) {
            FReal->SetNoticeHandler(FNoticeHandler);
            LogFileAdd(QStringLiteral("HttpModule.Load finish"));
        } else {
            // The library's error is named only when no entry was found; otherwise the entry ran
            // but gave no endpoint.
            LogFileAdd(QStringLiteral("THttpEndpoint: the HTTP module cannot be loaded (") + FModulePath +
                       QStringLiteral(": ") + (entry ? QStringLiteral("it makes no endpoint") : library.errorString()) +
                       QStringLiteral("); the browser extension cannot reach Quillmere in this run"));
        }
    }
    if (FReal)
        FReal->SetActive(true);
}

} // namespace qm
