/*
 * Copies one destination record's stored fields onto another, leaving ParentId, IsDeleted,
 * DateCreated, DateOpened, CommandText2 and CT2ENC as they were.
 */
#include "core/model/PathRecord.h"

namespace qm {

void TPathRecord::Assign(const TPathRecord* source)
{
    // Assigning a record to itself also returns at once, so nothing is copied.
    if (!source || source == this)
        return;
    Name = source->Name;
    Command = source->Command;
    Comment = source->Comment;
    IsNew = source->IsNew;
    Id = source->Id;
    IsDefault = source->IsDefault;
    IsManual = source->IsManual;
    Pos = source->Pos;
    GroupID = source->GroupID;
    UnickID = source->UnickID;
    LastUpdated = source->LastUpdated;
    ExpiredDate = source->ExpiredDate;
}

} // namespace qm
