#pragma once
#include "TempHome.h"

#include <QString>
#include <QStringList>

namespace qm::test {

// How a test helper's run ended, and what it printed.
struct THelperRun {
    bool Crashed = false;
    int Exit = -1;
    QString Out;
};

// Runs one of the test helpers (test-helpers/<helper>) on the home's
// Documents and program folders, with the home as HOME and temp as its
// temporary folder, behind the prefix (another user, a tracer); a run that
// has not ended within a minute is killed.
THelperRun RunHelper(const TTempHome& home, const QString& temp, const QString& helper,
                     const QStringList& prefix = {}, const QStringList& extra = {});

} // namespace qm::test
