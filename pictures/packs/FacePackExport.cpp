/*
 * Turns a list of selected items into a written face pack. An empty list only shows the caller's
 * message. Otherwise each item's picture is fetched as the writer reaches it and added in order,
 * and a written pack may then be handed on for sending.
 */
#include "pictures/packs/FacePackExport.h"
#include "core/LogFile.h"

namespace qm {

TPackExportOutcome ExportFacePack(TPackKind kind, const QList<TPackItem>& items, const QString& nothingSelectedText,
                                  const TPackExportHooks& hooks, const QDateTime& stamp)
{
    TPackExportOutcome outcome;
    if (items.isEmpty()) {
        outcome.Result = TPackExportResult::perNothingSelected;
        if (hooks.ShowMessage)
            hooks.ShowMessage(nothingSelectedText);
        return outcome;
    }
    TFacePackWriter writer(kind, stamp);
    bool ok = writer.Open();
    const int total = int(items.size());
    // The loop stops at the first item the writer refuses. Close is then skipped by the
    // short-circuit below and the outcome is perFailed.
    for (int i = 0; ok && i < total; ++i) {
        if (hooks.OnProgress)
            hooks.OnProgress(i + 1, total);
        const TPackItem& item = items.at(i);
        QImage picture;
        // A picture callback that throws is only logged, and its item still reaches Add with an
        // empty picture, so one unreadable picture does not end the export.
        try {
            if (item.Picture)
                picture = item.Picture();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("ExportFacePack: picture %1 not read: %2").arg(item.ID).arg(QString::fromUtf8(e.what())));
        }
        ok = writer.Add(item.ID, item.Tag, picture);
    }
    if (!ok || !writer.Close()) {
        outcome.Result = TPackExportResult::perFailed;
        if (hooks.ShowMessage)
            hooks.ShowMessage(kPackWriteFailedText);
        return outcome;
    }
    outcome.Result = TPackExportResult::perWritten;
    outcome.Path = writer.Path();
    outcome.Written = writer.Written();
    // Sending needs all three: AskYesNo present, answered Yes, and SendFile present. Without
    // AskYesNo nothing is asked and Sent stays false.
    if (hooks.AskYesNo && hooks.AskYesNo(QStringLiteral("Send file ?")) && hooks.SendFile) {
        hooks.SendFile(outcome.Path);
        outcome.Sent = true;
    }
    return outcome;
}

} // namespace qm
