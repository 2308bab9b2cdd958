// The program's own database opener, apart from the main window: only a
// program built with the SQLCipher store links it (rm_shell_database).
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "shell/main_window.h"

namespace rm::shell {

std::unique_ptr<records::RecordStore> openBackupDatabase(const std::string& programDir)
{
    return records::openRecordDatabase(programDir);
}

}  // namespace rm::shell
