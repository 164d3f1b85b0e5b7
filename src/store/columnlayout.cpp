#include "store/columnlayout.h"

#include "store/bytehash.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace morvessa::columnlayout {

namespace {

constexpr std::size_t kSumAt = offsetof(Header, headerSum);

bool endsRiseTo(std::span<const std::uint64_t> ends, std::uint64_t bytes)
{
    std::uint64_t last = 0;
    for (const std::uint64_t e : ends) {
        if (e < last)
            return false;
        last = e;
    }
    return last == bytes;
}

} // namespace

std::uint64_t headerSumOf(const unsigned char *page)
{
    unsigned char copy[kHeaderBytes];
    std::memcpy(copy, page, kHeaderBytes);
    std::memset(copy + kSumAt, 0, sizeof(std::uint64_t));
    return hashBytes(copy, kHeaderBytes, kHeaderBytes);
}

void sealHeader(Header h, unsigned char *page)
{
    h.headerSum = 0;
    std::memset(page, 0, kHeaderBytes);
    std::memcpy(page, &h, sizeof h);
    const std::uint64_t sum = headerSumOf(page);
    std::memcpy(page + kSumAt, &sum, sizeof sum);
}

bool partsHoldTogether(const Header &h, std::uint64_t fileSize)
{
    std::vector<Place> parts;
    for (const Place &p : h.blocks) {
        if (p.offset % 8 != 0 || p.offset < kHeaderBytes || p.offset > fileSize || p.size > fileSize - p.offset)
            return false;
        if (p.size > 0)
            parts.push_back(p);
    }
    std::sort(parts.begin(), parts.end(), [](const Place &a, const Place &b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i - 1].offset + parts[i - 1].size > parts[i].offset)
            return false;
    return true;
}

bool arraysHoldTogether(const unsigned char *base, const Header &h)
{
    const std::pair<Block, Block> columns[] = {{SubjectEnds, SubjectBytes},
                                               {HtmEnds, HtmBytes},
                                               {ContentEnds, ContentBytes},
                                               {WrittenEnds, WrittenBytes}};
    for (const auto &[ends, bytes] : columns)
        if (!endsRiseTo(arrayAt<std::uint64_t>(base, h.blocks[ends]), h.blocks[bytes].size))
            return false;
    std::vector<bool> seen(h.rows, false);
    for (const std::uint32_t r : arrayAt<std::uint32_t>(base, h.blocks[Order])) {
        if (r >= h.rows || seen[r])
            return false;
        seen[r] = true;
    }
    return true;
}

} // namespace morvessa::columnlayout
