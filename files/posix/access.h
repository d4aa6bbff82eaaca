// The permissions a new file of the run ends with: the permission bits of
// the file it stands in for, as far as the owner and group it got allow,
// and exactly that file's access ACL, whatever default ACL the folder has.
// Failures as failure.h says.

#ifndef FILES_POSIX_ACCESS_H_
#define FILES_POSIX_ACCESS_H_

#include <sys/stat.h>

#include "files/posix/failure.h"

namespace files {

// Gives the new file `fd` its final permissions: the permission bits that
// `old` allows for the owner and group the file got, and exactly the access
// ACL of the file open as `acl_source`, or none when that is -1 or it has
// none; a default ACL of the folder has no say. `owner_only` keeps only the
// owner's bits and no ACL.
bool SetAccess(int fd, const struct stat& old, int acl_source, bool owner_only,
               Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_ACCESS_H_
