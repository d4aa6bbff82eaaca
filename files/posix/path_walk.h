// Resolving a path once, one name at a time, into descriptors: the folder
// that holds the file a path finally names (after its symbolic links), and
// the folder that holds the last name of the path as given, where the
// backup of that file belongs. Everything a run later does to the file goes
// through these descriptors, so a name swapped on the path after the walk
// changes nothing about which file and which folders the run works on.
//
// Under the "safe" rule, used when the program runs privileged, the walk
// refuses a step from a folder or a symbolic link owned by a user other than
// root to an entry owned by anybody else (root included): such a user could
// have put the link or the entry there to make root work on a file they may
// not touch themselves. In a folder that somebody other than an entry's
// owner may write (its group or everybody may, or it is another user's),
// the owner does not even tell who put the entry there: root's own link
// may have been moved in from elsewhere. There the walk follows no link at
// all, and takes no file that has further names, which may lead anywhere.
//
// Failures as failure.h says.

#ifndef FILES_POSIX_PATH_WALK_H_
#define FILES_POSIX_PATH_WALK_H_

#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/posix/descriptor.h"
#include "files/posix/failure.h"

namespace files {

struct WalkedPath {
  Descriptor folder;  // holds the entry the path names, O_PATH
  std::string name;   // that entry's name in `folder`
  struct stat status = {};  // of that entry, as the walk found it

  Descriptor given_folder;  // holds the path's own last name, O_PATH
  std::string given_name;   // that last name (a link, if the path is one)
};

// The names of `path` between its slashes, in order: a leading, trailing
// or repeated "/" makes no empty name.
std::vector<std::string> PathNames(const std::string& path);

// Whether this process walks under the safe rule: when it runs as root, or
// holds in its effective set any capability that lets it read, write or
// give away files it does not own (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER, CAP_CHOWN). Anyone else gains nothing by a link they could
// not follow themselves.
bool Privileged();

// Whether somebody other than `owner` may make, remove or rename names in
// the folder `folder` describes: its group or everybody may write it, or
// it belongs to a user other than `owner` and root.
bool OthersMayWrite(const struct stat& folder, uid_t owner);

// Walks `path` (relative to the current folder unless it starts with "/")
// to the entry it names; then every field is set. It fails on a missing
// name, a loop of links, a path ending in "/" or a step the safe rule
// forbids (messages::kReasonForeignLink, messages::kReasonLinkInSharedFolder,
// messages::kReasonNamesInSharedFolder), and on a link of /proc to what is
// no file, such as /dev/stdin on a pipe (messages::kReasonNotRegular). When only the last name is
// missing (and no link leads to it), the error is ENOENT and everything but
// `status` is set all the same.
bool WalkPath(const std::string& path, bool safe, WalkedPath* walked,
              Failure* failure);

}  // namespace files

#endif  // FILES_POSIX_PATH_WALK_H_
