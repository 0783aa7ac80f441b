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
// over as a new destination.
class TDestinationFilesService final : public IDestinationFiles {
public:
    void Export(TRecordEditorForm& editor) override;
    void Import(TRecordEditorForm& editor) override;

    // Reads a file into Model::CurrentPath() (name, script, and group,
    // position and default flag when its service block names a group) and
    // gives the outcome; Model::CurrentPath() changes only on ioOk.
    static TImportOutcome ImportPathFile(TRecordEditorForm& editor, const QString& fileName);
    // The editor takes over what ImportPathFile read.
    static void TakeOver(TRecordEditorForm& editor);
    // The message of an outcome that is not ioOk.
    static QString OutcomeMessage(TImportOutcome outcome);
    // Where received files arrive and the picker starts: the documents'
    // destination files folder.
    static QString ImportFolder();
};

} // namespace qm
