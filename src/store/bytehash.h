#pragma once
// A fast 64-bit hash of bytes, to tell damage apart (not to resist forgery): the kept copy's
// checksums. XXH3, with the widest vector instructions the processor has; the value does
// not depend on them.
#include <cstddef>
#include <cstdint>

namespace morvessa {

std::uint64_t hashBytes(const void *data, std::size_t size, std::uint64_t seed = 0);

} // namespace morvessa
