/*
 * Checks a body of bytes, in chunks of kChunkBytes, against a table of 64-bit sums. ChunkCheck
 * keeps one atomic state per chunk (Unchecked, Checking, Holds, Fails). read, settle and a helper
 * thread that walks from the last chunk each claim a chunk by compare-exchange, so each chunk is
 * summed once and later callers wait on its state. ChunkScratch lends buffers from a shared spare
 * list. settle checks the whole body once, stops the helper and calls onDamage on failure.
 */
#include "store/chunkcheck.h"

#include "base/fileio.h"
#include "store/bytehash.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace morvessa {

// The chunk's index is folded into the seed, so the same bytes give a different sum at another
// index and a chunk moved to another slot fails.
std::uint64_t chunkSum(const unsigned char *chunk, std::size_t size, std::size_t index)
{
    return hashBytes(chunk, size, 0x6A09E667F3BCC909ull ^ std::uint64_t(index));
}

namespace {

// Runs range(from, to) over [0, count), in two halves on two threads where it pays.
void inTwoHalves(std::size_t count, const std::function<void(std::size_t, std::size_t)> &range)
{
    // Below 32 chunks everything runs here; with 40, the other thread takes [20, 40) while this
    // one does [0, 20).
    if (count >= 32) {
        try {
            std::thread other(range, count / 2, count);
            range(0, count / 2);
            other.join();
            return;
        } catch (const std::system_error &) { // no thread to be had: one after the other
        }
    }
    range(0, count);
}

} // namespace

void sumChunks(const unsigned char *body, std::size_t size, std::uint64_t *sums)
{
    inTwoHalves(chunkCount(size), [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t at = k * kChunkBytes;
            // The last chunk may be short: for a size of 2.5 chunks, k = 2 sums only the remaining
            // half chunk.
            sums[k] = chunkSum(body + at, std::min(kChunkBytes, size - at), k);
        }
    });
}

int sumChunksOfFile(int fd, std::uint64_t bodyOffset, std::size_t size, std::uint64_t *sums)
{
    // A read error from either half is stored here and stops both loops at their next chunk. The
    // sums of chunks not reached stay unwritten, and the stored error is returned, 0 when every
    // read succeeded.
    std::atomic<int> failure{0};
    inTwoHalves(chunkCount(size), [&](std::size_t from, std::size_t to) {
        const std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
        for (std::size_t k = from; k < to && failure.load(std::memory_order_relaxed) == 0; ++k) {
            const std::size_t at = k * kChunkBytes, n = std::min(kChunkBytes, size - at);
            if (const int error = fileio::readAt(fd, chunk.get(), n, off_t(bodyOffset + at)))
                failure.store(error, std::memory_order_relaxed);
            else
                sums[k] = chunkSum(reinterpret_cast<const unsigned char *>(chunk.get()), n, k);
        }
    });
    return failure.load();
}

ChunkScratch::ChunkScratch(const ChunkCheck &check) : m_check(check)
{
    const std::lock_guard lock(check.m_spareLock);
    if (check.m_spares.empty()) {
        m_buffer.reset(new char[kChunkBytes + kScratchSlack]); // not zeroed: every use writes first
    } else {
        m_buffer = std::move(check.m_spares.back());
        check.m_spares.pop_back();
    }
}

ChunkScratch::~ChunkScratch()
{
    const std::lock_guard lock(m_check.m_spareLock);
    try {
        m_check.m_spares.push_back(std::move(m_buffer));
    } catch (const std::bad_alloc &) { // the buffer is freed instead
    }
}

// The descriptor is duplicated with close-on-exec at 3 or above, and the check closes its own
// copy. With a negative fd, reads copy from the mapped body instead. Every chunk starts Unchecked.
ChunkCheck::ChunkCheck(int fd, std::uint64_t bodyOffset, const unsigned char *body, std::size_t size,
                       std::span<const std::uint64_t> sums, std::shared_ptr<const void> keepAlive,
                       std::function<void()> onDamage)
    : m_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1),
      m_bodyOffset(bodyOffset),
      m_body(body),
      m_size(size),
      m_sums(sums),
      m_keepAlive(std::move(keepAlive)),
      m_onDamage(std::move(onDamage)),
      m_states(new std::atomic<std::uint8_t>[sums.size()])
{
    for (std::size_t k = 0; k < sums.size(); ++k)
        m_states[k].store(Unchecked, std::memory_order_relaxed);
}

ChunkCheck::~ChunkCheck()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_helper.joinable())
        m_helper.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void ChunkCheck::startHelping()
{
    if (m_sums.size() < 8) // a small file: not worth a thread
        return;
    try {
        m_helper = std::thread([this] { helpFromTheEnd(); });
    } catch (const std::system_error &) { // settle() does it all
    }
}

bool ChunkCheck::readFileAt(std::uint64_t offset, std::size_t size, char *out) const
{
    if (m_fd < 0) { // no descriptor to be had: the mapping
        std::memcpy(out, m_body + (offset - m_bodyOffset), size);
        return true;
    }
    return fileio::readAt(m_fd, out, size, off_t(offset)) == 0;
}

void ChunkCheck::finish(std::size_t k, bool holds) const
{
    if (!holds)
        m_failed.store(true, std::memory_order_release);
    // m_failed is stored before the state, so a waiter woken by notify_all that sees Fails also
    // sees failed().
    m_states[k].store(holds ? Holds : Fails, std::memory_order_release);
    m_states[k].notify_all();
}

bool ChunkCheck::checkChunk(std::size_t k, char *scratch, const char *bytes) const
{
    std::atomic<std::uint8_t> &state = m_states[k];
    std::uint8_t now = state.load(std::memory_order_acquire);
    // Only the thread whose compare-exchange moves Unchecked to Checking sums the chunk. When read
    // passes the bytes it has just read, the file is not read again.
    if (now == Unchecked && state.compare_exchange_strong(now, Checking, std::memory_order_acq_rel)) {
        const std::size_t at = k * kChunkBytes, size = std::min(kChunkBytes, m_size - at);
        if (!bytes && !readFileAt(m_bodyOffset + at, size, scratch)) {
            finish(k, false);
            return false;
        }
        const bool holds =
            chunkSum(reinterpret_cast<const unsigned char *>(bytes ? bytes : scratch), size, k) == m_sums[k];
        finish(k, holds);
        return holds;
    }
    // A thread that lost the race waits until the winner stores Holds or Fails; a chunk already
    // decided returns at once.
    while (now == Checking) { // the other thread has it in hand
        state.wait(Checking, std::memory_order_acquire);
        now = state.load(std::memory_order_acquire);
    }
    return now == Holds;
}

void ChunkCheck::helpFromTheEnd() const
{
    const ChunkScratch scratch(*this);
    // Going down from the end while settle goes up means the two mostly meet rather than overlap;
    // the helper quits at any failure or stop.
    for (std::size_t k = m_sums.size(); k-- > 0;) {
        if (m_stop.load(std::memory_order_relaxed) || m_failed.load(std::memory_order_relaxed))
            return;
        if (m_states[k].load(std::memory_order_relaxed) == Unchecked)
            checkChunk(k, scratch.data());
    }
}

bool ChunkCheck::read(const void *at, std::size_t size, char *out) const
{
    const auto *p = static_cast<const unsigned char *>(at);
    // The test avoids overflow: the offset must lie inside the body, and size must fit in what
    // follows it.
    if (p < m_body || std::size_t(p - m_body) > m_size || size > m_size - std::size_t(p - m_body))
        return false; // not bytes of this body
    const std::size_t from = std::size_t(p - m_body);
    if (!readFileAt(m_bodyOffset + from, size, out)) {
        m_failed.store(true, std::memory_order_release);
        return false;
    }
    // The chunks read whole are checked on the bytes just read, while they are in the cache.
    for (std::size_t k = (from + kChunkBytes - 1) / kChunkBytes; k < m_sums.size(); ++k) {
        const std::size_t begin = k * kChunkBytes, end = std::min(m_size, begin + kChunkBytes);
        if (end > from + size)
            break;
        if (m_states[k].load(std::memory_order_acquire) == Unchecked)
            checkChunk(k, nullptr, out + (begin - from));
    }
    return !failed();
}

bool ChunkCheck::settle() const
{
    // A read that fails later (the file cut meanwhile) undoes what settled.
    if (m_settled.load(std::memory_order_acquire))
        return m_holds && !failed();
    // One caller does the full pass while concurrent callers block in call_once until it ends;
    // after that, m_settled answers without the flag.
    std::call_once(m_settleOnce, [this] {
        const ChunkScratch scratch(*this);
        bool holds = true;
        for (std::size_t k = 0; k < m_sums.size() && holds; ++k)
            holds = checkChunk(k, scratch.data());
        m_stop.store(true, std::memory_order_relaxed);
        if (m_helper.joinable())
            m_helper.join();
        // m_whole, when set, is a whole-body test run only after every chunk held.
        if (holds && !failed() && m_whole && !m_whole())
            m_failed.store(true, std::memory_order_release);
        m_holds = holds && !failed();
        if (!m_holds && m_onDamage)
            m_onDamage();
        m_settled.store(true, std::memory_order_release);
    });
    return m_holds && !failed();
}

} // namespace morvessa
