// What a privileged run is told about the file it writes when a user other
// than root and the folder's owner owns it in a folder others may write (a
// shared team folder, say): such a user may have put their own file under
// the name of one that was root's, and reads whatever the run writes into
// it. The run goes on; shared folders are a real use.

#ifndef FILES_POSIX_OWNER_WARNING_H_
#define FILES_POSIX_OWNER_WARNING_H_

#include <string>

#include "files/posix/locking.h"

namespace files {

// The warning for the locked file (messages::WarningForeignOwner), or
// empty: for a process that is not privileged (see Privileged), for a file
// of root's, of the process's own user or of its folder's owner, and in a
// folder that only its owner may write.
std::string OwnerWarning(const LockedFile& locked);

}  // namespace files

#endif  // FILES_POSIX_OWNER_WARNING_H_
