#pragma once
#include <QValidator>

namespace qm {

// The key field of the transfer window: digits only, shown in the groups of
// five the sender sees (platform/transfer/TransferKey.h). Blanks and dashes
// typed or pasted are dropped and the groups set anew, the cursor staying
// behind the same digit; anything else, or more digits than a key has, is
// refused. Every run of digits is acceptable: the transfer itself says
// when a key is wrong.
class TTransferKeyValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The key in two lines of four groups, as the sending side shows it; a key
// of another form is left as it is.
QString KeyForDisplay(const QString& key);

} // namespace qm
