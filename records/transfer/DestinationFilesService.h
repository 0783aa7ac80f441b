#pragma once
#include "records/destfile/DestinationTransfer.h"
#include "records/editor/DestinationFilesSeam.h"

#include <QString>

namespace qm {

// The destination editor's export and import of single-destination files.
//
// Export: the question "Include critical, identifying personal data?" (Yes
// chosen first; No puts the placeholder password in place of every
// sign-in value), a warning when the name or a value holds characters the
// file's code page cannot carry, then the file, written into a private
// folder of its own, handed to the file-transfer dialog and removed after.
//
// Import: the file-transfer dialog receives a ".qid" file into the
// destinations folder, or (its second way out) the file picker takes one
// from there; the file is read whole, and only then does the editor take it
// over as a new destination. A file whose row identity a destination of the
// vault holds (the user's own export, say) asks first whether to replace
// that destination or keep both: one identity is never given to two
// destinations.
class TDestinationFilesService final : public IDestinationFiles {
public:
    void Export(TRecordEditorForm& editor) override;
    void Import(TRecordEditorForm& editor) override;

    // Reads a file whole and gives the outcome (the reason goes to the
    // log, and into reason when asked); nothing changes.
    static TImportOutcome ReadPathFile(const QString& fileName, TImportedDestination& read, QString* reason = nullptr);
    // The editor takes over what was read: Model::CurrentPath() gets the
    // name and script (and the group, position and default flag when the
    // service block names a group), and the editor loads them as a new
    // destination. When the vault holds the file's identity, the question
    // HeldQuestion comes first: "Replace it" loads that destination into
    // the editor with the file's values over it (its save updates that
    // row); "Keep both" takes the file as a new destination that gets an
    // identity of its own. False, with nothing changed, when the file has
    // no name or the user backed out of the question.
    static bool TakeOver(TRecordEditorForm& editor, TImportedDestination read);
    // The question about a held identity, naming the destination that holds it.
    static QString HeldQuestion(const QString& heldName);
    // The message of an outcome that is not ioOk; for a file beyond a limit
    // (ioTooLarge) it names the limit, from ReadPathFile's reason.
    static QString OutcomeMessage(TImportOutcome outcome, const QString& reason = {});
    // Where received files arrive and the picker starts: the documents'
    // destination files folder.
    static QString ImportFolder();
};

} // namespace qm
