/*
 * Checks and seals the column file's header page, and checks that the blocks it names lie apart
 * and that the arrays mean what they say. The header sum is taken over a copy of the page with the
 * sum field zeroed, so sealHeader and the reader hash the same bytes. The array checks read
 * through a ReadBytes callback a fixed-size piece at a time, so the caller decides whether bytes
 * come from a mapping or from the file.
 */
#include "store/columnlayout.h"

#include "store/bytehash.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace morvessa::columnlayout {

namespace {

constexpr std::size_t kSumAt = offsetof(Header, headerSum);

// Calls each(values, count) on the elements of place, a piece at a time; false when a read
// fails or each says no.
template <typename T, typename Each>
bool eachPiece(const Place &place, const ReadBytes &read, Each each)
{
    // A piece of 8192 elements is 64 KiB on the stack for uint64_t. Any trailing partial element
    // of place.size is never read.
    constexpr std::size_t kPieceValues = 8192;
    T piece[kPieceValues];
    const std::uint64_t count = place.size / sizeof(T);
    for (std::uint64_t done = 0; done < count;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kPieceValues, count - done));
        if (!read(place.offset + done * sizeof(T), n * sizeof(T), reinterpret_cast<unsigned char *>(piece)) ||
            !each(piece, n))
            return false;
        done += n;
    }
    return true;
}

bool endsRiseTo(const Place &ends, std::uint64_t bytes, const ReadBytes &read)
{
    std::uint64_t last = 0;
    // Ends may stay equal (an empty or null text) but never fall, and the last must equal the
    // bytes' size. For example, ends 3,3,7 with 7 bytes hold, while 3,2 fails. With no rows, the
    // check holds only when the bytes are empty.
    const bool rise = eachPiece<std::uint64_t>(ends, read, [&last](const std::uint64_t *e, std::size_t n) {
        for (std::size_t i = 0; i < n; last = e[i++])
            if (e[i] < last)
                return false;
        return true;
    });
    return rise && last == bytes;
}

} // namespace

std::uint64_t headerSumOf(const unsigned char *page)
{
    unsigned char copy[kHeaderBytes];
    std::memcpy(copy, page, kHeaderBytes);
    // Zeroed so that the sum never covers itself.
    std::memset(copy + kSumAt, 0, sizeof(std::uint64_t));
    return hashBytes(copy, kHeaderBytes, kHeaderBytes);
}

void sealHeader(Header h, unsigned char *page)
{
    h.headerSum = 0;
    // The page beyond sizeof(Header) is zeroed, so the sum covers known bytes.
    std::memset(page, 0, kHeaderBytes);
    std::memcpy(page, &h, sizeof h);
    const std::uint64_t sum = headerSumOf(page);
    std::memcpy(page + kSumAt, &sum, sizeof sum);
}

bool partsHoldTogether(const Header &h, std::uint64_t fileSize)
{
    std::vector<Place> parts;
    for (const Place &p : h.blocks) {
        // The test is written as size > fileSize - offset so that offset + size cannot overflow.
        // Offsets must be 8-aligned for the arrays' elements.
        if (p.offset % 8 != 0 || p.offset < kHeaderBytes || p.offset > fileSize || p.size > fileSize - p.offset)
            return false;
        // Empty parts may share an offset with any other part, so they skip the overlap test.
        if (p.size > 0)
            parts.push_back(p);
    }
    std::sort(parts.begin(), parts.end(), [](const Place &a, const Place &b) { return a.offset < b.offset; });
    // Once the parts are sorted, only neighbours can overlap. For example, {4096, 100} and {4160,
    // 8} overlap because 4196 > 4160.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i - 1].offset + parts[i - 1].size > parts[i].offset)
            return false;
    return true;
}

bool arraysHoldTogether(const Header &h, const ReadBytes &read)
{
    const std::pair<Block, Block> columns[] = {{SubjectEnds, SubjectBytes},
                                               {HtmEnds, HtmBytes},
                                               {ContentEnds, ContentBytes},
                                               {WrittenEnds, WrittenBytes}};
    for (const auto &[ends, bytes] : columns)
        if (!endsRiseTo(h.blocks[ends], h.blocks[bytes].size, read))
            return false;
    // Every entry must be below rows and appear only once. With rows entries, as mapColumnFile
    // checks, that makes Order a permutation of the rows.
    std::vector<bool> seen(h.rows, false);
    return eachPiece<std::uint32_t>(h.blocks[Order], read, [&](const std::uint32_t *order, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t r = order[i];
            if (r >= h.rows || seen[r])
                return false;
            seen[r] = true;
        }
        return true;
    });
}

} // namespace morvessa::columnlayout
