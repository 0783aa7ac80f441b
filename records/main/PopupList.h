#pragma once
#include <QComboBox>

namespace qm {

// A drop-down list that is shown only while its list is open: Open fills
// nothing, it shows the control and opens the list; closing the list hides
// the control again (Closed). Chosen tells which entry the user took, also
// the one already chosen (Changed only for another one).
class TPopupList : public QComboBox {
    Q_OBJECT
public:
    explicit TPopupList(QWidget* parent, const QString& name);
    // Replaces the entries and chooses one, without signals.
    void Fill(const QStringList& entries, int chosen);
    void Open();
    void hidePopup() override;

signals:
    void Changed(int index);
    void Closed();

private:
    int FChosen = -1;
};

} // namespace qm
