#pragma once
#include "core/model/GroupsManager.h"
#include "core/model/PathRecord.h"

#include <QStringList>

namespace qm::Model {

// The destination being edited or opened (UI thread).
TPathRecord& CurrentPath();
// A file the program was asked to open (a picture pack ".qmf" or a
// single-destination file ".qid"); empty when none. The main window acts on
// it when it is shown and clears it (UI thread).
QString& AttachFilePath();
// The one groups manager.
TGroupsManager& GroupManager();
// The in-memory challenge statistics log (UI thread).
QStringList& LogList();

} // namespace qm::Model
