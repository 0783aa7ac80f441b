#pragma once
#include <QObject>

class QLineEdit;

namespace qm {

class TCardNumberEntry;

// Makes a line edit the card-number field of an entry: key strokes go to
// the entry (TCardNumberEntry's rules) and the field shows the held digits
// through the mask after every key, the caret right after the last digit;
// a paste or a cut takes the digits the field then shows. Changed() follows
// every change of the held digits.
class TCardNumberField : public QObject {
    Q_OBJECT
public:
    TCardNumberField(QLineEdit* edit, TCardNumberEntry& entry);
    // Shows the entry's digits (after the entry was set from outside).
    void Show();

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* FEdit;
    TCardNumberEntry& FEntry;
};

// The security-code field: digits only, at most 6.
void SetUpSecurityCodeField(QLineEdit* edit);
// The expiry field: at most 5 characters, the auto-slash after the month.
void SetUpExpiryField(QLineEdit* edit);

} // namespace qm
