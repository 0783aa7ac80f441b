#pragma once
#include "core/model/GroupsManager.h"
#include "core/model/PathRecord.h"

#include <QStringList>

namespace qm::Model {

// The destination being edited or opened (UI thread).
TPathRecord& CurrentPath();
// The one groups manager.
TGroupsManager& GroupManager();
// The in-memory challenge statistics log (UI thread).
QStringList& LogList();

} // namespace qm::Model
