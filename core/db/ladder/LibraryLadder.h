#pragma once
#include <QString>

namespace qm {
class TSqliteConnection;

// The schema ladder of the picture library: version 2 adds IDENTIMAGE.USED
// and clears it. Runs in one transaction; a library without a VERSION row
// gets one. Throws TLadderError (the file unchanged) when the library has no
// IDENTIMAGE table or a statement fails.
class TLibraryLadder {
public:
    static constexpr int CurrentVersion = 2;

    explicit TLibraryLadder(TSqliteConnection& db);
    // Empty when the database is a picture library as the ladder and the
    // program read one: a table IDENTIMAGE with the columns ID, IMG and
    // ImageTag, and USED where the VERSION row says 2 or more (the ladder
    // adds it to a library below 2); else the reason. Throws TSqlError when
    // the file cannot be read.
    static QString LayoutFault(TSqliteConnection& db);
    // Returns the version the library has afterwards.
    int Run();

private:
    TSqliteConnection& FDb;
};

} // namespace qm
