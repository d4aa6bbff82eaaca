/*
 * Fills a buffer from getrandom, looping until the full size is met or an error throws.
 */
#include "platform/random_source.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include "platform/exception.h"
#include "platform/messages.h"

namespace platform {

void FillRandom(void* bytes, std::size_t size) {
  unsigned char* next = static_cast<unsigned char*>(bytes);
  while (size > 0) {
    ssize_t got = getrandom(next, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      throw Exception(messages::kNoRandomNumbers, {},
                      got < 0 ? strerror(errno)
                              : messages::kReasonNoRandomBytes);
    // getrandom may return fewer bytes than asked, so pointer and remainder both advance by what
    // arrived.
    next += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace platform
