/*
 * Opens a column file written by columnwriter.cpp as a table whose texts, dates and order are
 * spans into a read-only mapping of the whole file. mapColumnFile believes no header field until
 * the page's sum, version, size, status and stamp agree. It then checks that every block lies
 * inside the file, ahead of the chunk sums, with sizes that match the row count. With
 * verifyChecksum the body is not hashed here: a ChunkCheck checks it as the search reads it, and
 * checks the arrays' meaning once every chunk holds. Without verifyChecksum the arrays are checked
 * at once through the mapping.
 */
#include "store/columnfile.h"

#include "store/bytehash.h"
#include "store/chunkcheck.h"
#include "store/columnlayout.h"
#include "store/readmessages.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace morvessa {

using namespace columnlayout;

Result<std::shared_ptr<const StoreTable>, ReadFailure> mapColumnFile(int fd, bool contentFolded,
                                                                     const ColumnFileStamp *expected,
                                                                     bool verifyChecksum, const QString &path,
                                                                     std::function<void()> onDamage)
{
    const auto damaged = [&path] { return readFailure(Damaged, path); };
    struct stat st {};
    // A file shorter than the header page cannot hold a header, and a failed fstat is treated as
    // damage too.
    if (::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < kHeaderBytes)
        return damaged();
    const std::uint64_t size = std::uint64_t(st.st_size);
    Mapping map(fd, std::size_t(size), PROT_READ);
    const unsigned char *base = map.data();
    if (!base)
        return damaged();
    // The header page's own sum first: nothing it says is believed before it holds.
    if (std::memcmp(base, kMagic, sizeof kMagic) != 0)
        return damaged();
    Header h;
    std::memcpy(&h, base, sizeof h);
    if (h.version != kVersion || h.headerSize != sizeof(Header) || h.headerSum != headerSumOf(base))
        return damaged();
    if (h.fileSize != size || h.status > Damaged || h.detailSize > kDetailMax ||
        h.contentFolded != (contentFolded ? 1u : 0u))
        return damaged();
    // When the writer recorded a failed read, that stored status and its detail are returned
    // instead of a table.
    if (h.status != ReadOk)
        return readFailure(ReadStatus(h.status), path, std::string(h.detail, h.detailSize));
    // When a stamp is expected, a file that is unstamped or carries another stamp is refused as
    // damaged.
    if (expected && (!h.stamped || !(h.stamp == *expected)))
        return damaged();
    // Order entries are 32-bit row numbers, so a file with more rows than 0xFFFFFFFF could not
    // index them.
    if (h.rows > size || h.rows > 0xFFFFFFFFu || !partsHoldTogether(h, size))
        return damaged();
    const Place &sums = h.blocks[ChunkSums];
    // Fixed-size blocks (kElementSize nonzero) must hold exactly one element per row, while text
    // sizes vary. Every block except the sums must end before the sums begin, so the sums cover
    // all of them.
    for (int b = 0; b < BlockCount; ++b) {
        const Place &p = h.blocks[b];
        if ((kElementSize[b] && p.size != h.rows * kElementSize[b]) ||
            (b != ChunkSums && p.offset + p.size > sums.offset))
            return damaged();
    }
    // The body runs from the header page to the sums. For example, sums at 4096 + 614400 give
    // bodySize 614400, which is 3 chunks, so the sums must be 24 bytes and must end the file.
    const std::uint64_t bodySize = sums.offset - kHeaderBytes;
    if (sums.size != chunkCount(bodySize) * sizeof(std::uint64_t) || sums.offset + sums.size != size)
        return damaged();
    // Only the sums are hashed here, with the sums' offset as the third argument, as the writer
    // does; the body itself is not read.
    if (verifyChecksum && hashBytes(base + sums.offset, std::size_t(sums.size), sums.offset) != h.checksum)
        return damaged();

    auto table = std::make_shared<StoreTable>();
    auto text = [&](Block bytes, Block ends, Block nulls) {
        return TextColumn{
            std::string_view(reinterpret_cast<const char *>(base + h.blocks[bytes].offset), h.blocks[bytes].size),
            arrayAt<std::uint64_t>(base, h.blocks[ends]), arrayAt<std::uint8_t>(base, h.blocks[nulls])};
    };
    table->subject = text(SubjectBytes, SubjectEnds, SubjectNull);
    table->htm = text(HtmBytes, HtmEnds, HtmNull);
    table->content = text(ContentBytes, ContentEnds, ContentNull);
    // The written column has no null array of its own and reuses the content's.
    table->written = text(WrittenBytes, WrittenEnds, ContentNull);
    table->contentFolded = contentFolded;
    table->date = arrayAt<double>(base, h.blocks[DateValues]);
    table->dateNull = arrayAt<std::uint8_t>(base, h.blocks[DateNull]);
    table->storedNewestFirst = arrayAt<std::uint32_t>(base, h.blocks[Order]);
    table->contentKey = h.checksum;
    // A kept file's arrays are checked once its sums agree (ChunkCheck::settle), so that the
    // search need not wait for them; the scan keeps its indices in range meanwhile.
    const auto fromMapping = [base](std::uint64_t offset, std::size_t n, unsigned char *out) {
        std::memcpy(out, base + offset, n);
        return true;
    };
    // No settle() will run for an unchecked table, so its arrays are read through the mapping now.
    if (!verifyChecksum && !arraysHoldTogether(h, fromMapping))
        return damaged();
    // From here the table owns the mapping; the check's keepAlive shares that owner, so the body
    // stays mapped while the check lives.
    table->storage = map.release();
    if (verifyChecksum) {
        // The body's chunks are checked as the search reads them (store/chunkcheck.h).
        auto check =
            std::make_shared<ChunkCheck>(fd, kHeaderBytes, base + kHeaderBytes, std::size_t(bodySize),
                                         arrayAt<std::uint64_t>(base, sums), table->storage, std::move(onDamage));
        // Read, not touched where mapped: the pages of the mapping need not be faulted in.
        check->alsoWhenWhole([raw = check.get(), h] {
            // The lambda holds a raw pointer to the check that owns it, so it cannot outlive that
            // check; h is captured by copy, so it outlives this call.
            return arraysHoldTogether(h, [raw](std::uint64_t offset, std::size_t n, unsigned char *out) {
                return raw->readFileAt(offset, n, reinterpret_cast<char *>(out));
            });
        });
        // Started only after alsoWhenWhole, the order ChunkCheck requires.
        check->startHelping();
        table->content.check = check.get();
        table->written.check = check.get();
        // pending owns the check; the two columns only point at it.
        table->pending = std::move(check);
    }
    return std::shared_ptr<const StoreTable>(std::move(table));
}

bool ofThisVersion(int fd)
{
    char head[sizeof kMagic + sizeof kVersion];
    std::uint32_t version = 0;
    // Reads only the magic and the version, which relies on version directly following the 8-byte
    // magic in Header. A short read counts as another version.
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) || std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return false;
    std::memcpy(&version, head + sizeof kMagic, sizeof version);
    return version == kVersion;
}

} // namespace morvessa
