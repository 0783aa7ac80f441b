#pragma once

namespace qm {

// Once a day, before the user database is opened: copies user.s3db into
// QMBackups/<yyyymmdd>.s3db and has a worker thread zip it under the
// database-backup password.
void MakeBaseBackup();

} // namespace qm
