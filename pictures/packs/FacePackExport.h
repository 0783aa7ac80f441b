#pragma once
#include "pictures/packs/FacePackWriter.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

namespace qm {

// One selected item of a pack export; its picture is fetched when the
// writer comes to it (an empty one is left out of the pack).
struct TPackItem {
    int ID = -1;
    QString Tag;
    std::function<QImage()> Picture;
};

// What an export needs of its window.
struct TPackExportHooks {
    // Before each item: items visited so far (this one included) and all.
    std::function<void(int done, int total)> OnProgress;
    // The shared Yes/No question; true on Yes.
    std::function<bool(const QString& question)> AskYesNo;
    // Hands the written pack to the file-transfer dialog.
    std::function<void(const QString& path)> SendFile;
    // A message the user must see.
    std::function<void(const QString& text)> ShowMessage;
};

enum class TPackExportResult { perNothingSelected, perFailed, perWritten };

struct TPackExportOutcome {
    TPackExportResult Result = TPackExportResult::perFailed;
    QString Path;    // the pack written
    int Written = 0; // pictures in it
    bool Sent = false;
};

inline const QString kPackWriteFailedText = QStringLiteral("The face pack could not be written.");

// Writes the items into a pack in QMPics and offers "Send file ?" for a
// written pack; says nothingSelectedText when there is no item and that the
// pack failed when it was not written (the log has the reason).
TPackExportOutcome ExportFacePack(TPackKind kind, const QList<TPackItem>& items, const QString& nothingSelectedText,
                                  const TPackExportHooks& hooks, const QDateTime& stamp = QDateTime::currentDateTime());

} // namespace qm
