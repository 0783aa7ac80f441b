#include "core/DailyBackup.h"

namespace qm {

void MakeBaseBackup() {}

} // namespace qm
