// New files that a run makes in a folder it holds open: the new content
// beside the file it replaces, and a backup that is a copy. A new file is
// named only when it is complete, belongs to the old file's owner before
// its first byte, and ends with the old file's mode and access ACL (see
// access.h). Everything goes through descriptors. Failures as failure.h
// says.
//
// What a kill can leave behind under a temporary name (see kTemporaryMarker)
// is never more readable than the old file: private (0600) while it is
// written, and with the old file's owner, mode and access ACL from the
// moment it has them, which is before the new content takes the old file's
// name, so that the name never shows anything less protected.

#ifndef FILES_POSIX_NEW_FILE_H_
#define FILES_POSIX_NEW_FILE_H_

#include <sys/stat.h>

#include <string>

#include "files/file_system.h"
#include "files/posix/descriptor.h"
#include "files/posix/entries.h"
#include "files/posix/failure.h"

namespace files {

// The marker in the names of our temporary files; a file whose name holds it
// is a leftover of a run that was killed and can be removed.
inline constexpr const char* kTemporaryMarker = ".zeilomat-";

// A new file of ours, still open; `entry` is empty while it has no name.
struct NewFile {
  Descriptor fd;
  OwnEntry entry;
};

// Creates a new file in `folder` for content that takes the place of `old`:
// without a name where the file system offers that, else
// ".<name>.zeilomat-XXXXXX" recorded in the file's entry. It is private
// (0600) and already has `old`'s owner and group as far as we may give
// them, before anything is written, so that it never belongs to root when
// it will be another user's. A privileged process (see Privileged) gives
// them or makes nothing: when the file did not get both, whatever the
// calls answered, it fails (messages::ReasonOwnerNotKept), so that no
// other user's content becomes the run's own. Anyone else keeps the file
// as their own where they may not give it. Invalid on failure.
NewFile CreateNewFile(int folder, const std::string& name,
                      const struct stat& old, Failure* failure);

// Writes `content` to a new file in `folder` (see CreateNewFile) and
// flushes it; the file stays private until SetAccess. A write or flush that
// fails is the content's part of a replace. Content that throws while it is
// produced leaves the same way. Invalid on failure; the file then goes.
NewFile WriteNewFile(int folder, const std::string& name,
                     const struct stat& old, const Content& content,
                     Failure* failure);

// Gives a file made without a name a temporary name beside `name`, and
// closes it. A close that fails is the content's part of a replace.
bool NameNewFile(NewFile& file, int folder, const std::string& name,
                 Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_NEW_FILE_H_
