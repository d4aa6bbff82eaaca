// Cores: how many processors this process may run on, for work that is
// worth cutting into pieces on threads.

#ifndef PLATFORM_CORES_H_
#define PLATFORM_CORES_H_

namespace platform {

// The processors the process may run on (its affinity, as taskset sets
// it), at least 1.
int UsableCores();

}  // namespace platform

#endif  // PLATFORM_CORES_H_
