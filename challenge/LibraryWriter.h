#pragma once
#include <QString>

namespace qm {

struct TLibraryWriterOptions {
    int Count = 120;      // decoy pictures to draw
    unsigned Seed = 1;    // the same seed draws the same library
};

// Writes a new picture library file at the current schema version filled
// with drawn decoy faces. An existing file is replaced only after the new
// one was written completely.
bool WriteDefaultLibrary(const QString& path, const TLibraryWriterOptions& options, QString* error);

} // namespace qm
