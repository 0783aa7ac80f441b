#pragma once
#include <QString>

namespace qm {

// One destination: a row of RECORDS in memory. Command holds the script
// text in clear; it is never stored that way (see StoredScript.h).
class TPathRecord {
public:
    QString Name;
    QString Command;
    int ParentId = 0;
    QString Comment;
    bool IsNew = false;
    int Id = 0;
    bool IsDefault = false;
    bool IsManual = false;
    bool IsDeleted = false;
    int Pos = 0;     // position inside the group, 1..1000; 0 or less: none
    int GroupID = 0;
    QString UnickID;
    double LastUpdated = 0; // day numbers
    double DateCreated = 0;
    double ExpiredDate = 0;
    double DateOpened = 0;
    QString CommandText2;
    int CT2ENC = 0;

    // Copies Name, Command, Comment, IsNew, Id, IsDefault, IsManual, Pos,
    // GroupID, UnickID, LastUpdated and ExpiredDate; the other fields keep
    // their values. Nothing happens for nullptr.
    void Assign(const TPathRecord* source);
};

} // namespace qm
