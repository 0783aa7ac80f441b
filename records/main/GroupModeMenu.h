#pragma once
#include <QWidget>

namespace qm {

class TQMRectangle;

// The main window's menu in group mode, under the settings button: "Assign
// to Position" (a position from a list) and "Assign a Place/Destination to
// a Different Group/Panel".
class TGroupModeMenu : public QWidget {
    Q_OBJECT
public:
    explicit TGroupModeMenu(QWidget* parent);
    TQMRectangle* AssignToPosButton() const { return FToPos; }
    TQMRectangle* AssignToGroupButton() const { return FToGroup; }

signals:
    void AssignToPos();
    void AssignToGroup();

private:
    TQMRectangle* FToPos = nullptr;
    TQMRectangle* FToGroup = nullptr;
};

} // namespace qm
