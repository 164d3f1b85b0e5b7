#include "store/bytehash.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The library's entry points that choose SSE2, AVX2 or AVX-512 as they run.
#include <xxh_x86dispatch.h>
#endif

namespace morvessa {

std::uint64_t hashBytes(const void *data, std::size_t size, std::uint64_t seed)
{
    return XXH3_64bits_withSeed(data, size, seed);
}

} // namespace morvessa
