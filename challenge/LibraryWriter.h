#pragma once
#include <QString>

namespace qm {

struct TLibraryWriterOptions {
    int Count = 120;      // decoy pictures to draw
    unsigned Seed = 1;    // the same seed draws the same library
};

// Writes a new picture library file at the current schema version filled
// with drawn decoy faces: written aside, on the disk, and put in place in
// one step. Nothing of a library that is there is lost (it holds the
// user's own faces too):
//  - a file that is empty or missing beside a log that holds data is not
//    replaced: the log is the library until the program's start has
//    rebuilt the file from it. Refused, nothing written;
//  - the log of a library that is there is folded into its file by SQLite
//    first (refused, nothing written, when it cannot be: the file is in use
//    or unsound), and the file is kept in a folder "kept-..." beside it
//    (KeptFiles.h), named in *kept, before the new one takes its place.
// Gives false with the reason in *error.
bool WriteDefaultLibrary(const QString& path, const TLibraryWriterOptions& options, QString* error,
                         QString* kept = nullptr);

} // namespace qm
