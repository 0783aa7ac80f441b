/*
 * Holds the program's shared model objects as function-local statics, each built on its first call
 * and then returned by reference.
 */
#include "core/model/Model.h"

namespace qm::Model {

TPathRecord& CurrentPath()
{
    static TPathRecord path;
    return path;
}

QString& AttachFilePath()
{
    static QString path;
    return path;
}

TGroupsManager& GroupManager()
{
    static TGroupsManager manager;
    return manager;
}

QStringList& LogList()
{
    static QStringList list;
    return list;
}

} // namespace qm::Model
