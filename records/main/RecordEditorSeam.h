#pragma once
#include <QString>
#include <memory>

class QWidget;

namespace qm {

// How the destination editor stores what it shows: emEdit updates the row
// of Model::CurrentPath(); emNew and emImport insert a new one.
enum TEditMode : int { emEdit = 0, emNew = 1, emImport = 2 };

// What the main window hands the destination editor. The destination
// itself is Model::CurrentPath(): for emEdit a copy of the listed one with
// its script in clear; for emNew a fresh one with IsManual, Pos and GroupID
// set.
struct TRecordEditorRequest {
    TEditMode EditMode = emEdit;
    int Pos = 0;        // the position field (1..1000)
    int GroupIndex = 0; // the group: index into Model::GroupManager()
    int GroupId = 0;    // that group's GROUPS.ID, which GROUPID stores
    // Initial texts of a new destination (the list's own callers pass none).
    QString Name;
    QString Url;
    QString UserName;
    QString Email;
    QString Pass;
    bool ExecuteDestination = false; // open the destination after saving
    bool NeedBrowserNewTask = true;
    // A single-destination file handed to the program: the new destination
    // takes its values (as the editor's Import does) before it shows.
    QString ImportFile;
};

// The destination editor as the main window opens it (records/editor/;
// tests install their own).
class IRecordEditor {
public:
    virtual ~IRecordEditor() = default;
    // Shows the editor modally over the caller and returns its modal result
    // once it has closed (the caller rebuilds its list afterwards).
    virtual int ShowEditor(QWidget* caller, const TRecordEditorRequest& request) = 0;
};

IRecordEditor& RecordEditor();
// nullptr: back to the destination editor.
void SetRecordEditor(std::unique_ptr<IRecordEditor> editor);

} // namespace qm
