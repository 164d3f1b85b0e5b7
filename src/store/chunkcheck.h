#pragma once
// The checks of a kept column file, done as its bytes are first used instead of before.
//
// Hashing the whole kept file before a search was most of a start: the search then read
// most of it again. The file holds a sum of each chunk of its body instead; the search
// checks each stretch of content just before it scans it (while it is in the cache), a
// second thread checks the rest meanwhile from the far end, and nothing found is used
// before `settle()` has seen every chunk hold. A file that fails answers nothing: it is
// forgotten and read again from the database.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace morvessa {

// Bytes of the body summed together; the last chunk may be shorter.
inline constexpr std::size_t kChunkBytes = std::size_t(256) << 10;
// Room a scratch buffer has past a chunk, for a match that runs over its end.
inline constexpr std::size_t kScratchSlack = std::size_t(64) << 10;

// The sum of chunk `index` of a body (its place is part of it: swapped chunks fail).
std::uint64_t chunkSum(const unsigned char *chunk, std::size_t size, std::size_t index);

// Every chunk's sum, computed on two threads where it can.
// Who waits: this thread sums the first half while a second sums the rest, then joins it.
void sumChunks(const unsigned char *body, std::size_t size, std::uint64_t *sums);
// The same of the body at bodyOffset in the file fd, read a chunk at a time into a buffer
// (a file just written is in the system's cache: reading copies it from there, while its
// mapping would fault every page in); the errno of a read that failed, else 0.
int sumChunksOfFile(int fd, std::uint64_t bodyOffset, std::size_t size, std::uint64_t *sums);

inline std::size_t chunkCount(std::uint64_t bodySize)
{
    return std::size_t((bodySize + kChunkBytes - 1) / kChunkBytes);
}

class ChunkCheck;

// A buffer of kChunkBytes + kScratchSlack lent by a check, given back when it goes. The
// check keeps what it lends: a page touched for the first time costs a fault, which on a
// virtual machine is dearer than copying the page, so the few buffers a search needs are
// made once and then reused by every reader of the file.
class ChunkScratch {
public:
    explicit ChunkScratch(const ChunkCheck &check);
    ~ChunkScratch();
    ChunkScratch(const ChunkScratch &) = delete;
    ChunkScratch &operator=(const ChunkScratch &) = delete;
    char *data() const { return m_buffer.get(); }

private:
    const ChunkCheck &m_check;
    std::unique_ptr<char[]> m_buffer;
};

// Who waits: a reader (a scan's lane) or the helper claims a chunk by moving its state from
// Unchecked to Checking; one that needs a chunk another has claimed waits on its state.
// settle() stops the helper and joins it after checking what is left: only settle() waits
// for a thread; the helper and the readers never wait for settle().
class ChunkCheck {
public:
    // body/size: the checked bytes as mapped, which are bytes [bodyOffset, bodyOffset + size)
    // of the file in fd (the check reads its own descriptor of it); sums: one per chunk. The
    // mapping lives while `keepAlive` does. onDamage runs once, in settle(), when a chunk
    // failed (or could not be read).
    ChunkCheck(int fd, std::uint64_t bodyOffset, const unsigned char *body, std::size_t size,
               std::span<const std::uint64_t> sums, std::shared_ptr<const void> keepAlive,
               std::function<void()> onDamage);
    ~ChunkCheck();
    ChunkCheck(const ChunkCheck &) = delete;
    ChunkCheck &operator=(const ChunkCheck &) = delete;

    // A check of what the chunks mean, run by settle() once every chunk holds (before
    // startHelping()); settle() fails when it does.
    void alsoWhenWhole(std::function<bool()> check) { m_whole = std::move(check); }
    // Starts the second thread (without one, settle() does it all).
    void startHelping();
    // Stops it where it is, for readers that keep both cores busy checking what they read;
    // settle() checks what is left.
    void stopHelping() const { m_stop.store(true, std::memory_order_relaxed); }
    // Copies the mapped bytes [at, at + size) into out by reading the file, and checks the
    // chunks that lie wholly within them. Reading copies from the system's cache; touching
    // a fresh mapping page by page costs several times more (on virtual machines most). False
    // when the file could not be read or a chunk failed: what was read may then be anything.
    bool read(const void *at, std::size_t size, char *out) const;
    // Bytes from at to the end of its chunk (at lies within the body).
    std::size_t toChunkEnd(const void *at) const
    {
        return kChunkBytes - std::size_t(static_cast<const unsigned char *>(at) - m_body) % kChunkBytes;
    }
    // Bytes [offset, offset + size) of the file, as they are, checked against nothing.
    bool readFileAt(std::uint64_t offset, std::size_t size, char *out) const;
    // Every chunk checked: true when all hold and no read of the file has failed since.
    // Waits for the second thread.
    bool settle() const;
    // A chunk is known to have failed (settle() may not have run yet).
    bool failed() const { return m_failed.load(std::memory_order_acquire); }

private:
    friend class ChunkScratch;
    enum State : std::uint8_t { Unchecked, Checking, Holds, Fails };
    // Checks chunk k, reading it into scratch (kChunkBytes) unless `bytes` holds it.
    bool checkChunk(std::size_t k, char *scratch, const char *bytes = nullptr) const;
    void finish(std::size_t k, bool holds) const;
    void helpFromTheEnd() const;

    int m_fd = -1;
    std::uint64_t m_bodyOffset;
    const unsigned char *m_body;
    std::size_t m_size;
    std::span<const std::uint64_t> m_sums;
    std::shared_ptr<const void> m_keepAlive;
    std::function<void()> m_onDamage;
    std::function<bool()> m_whole;
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_states;
    mutable std::atomic<bool> m_failed{false};
    mutable std::atomic<bool> m_stop{false};
    mutable std::atomic<bool> m_settled{false};
    mutable std::once_flag m_settleOnce;
    mutable bool m_holds = false;
    mutable std::thread m_helper;
    mutable std::mutex m_spareLock;
    mutable std::vector<std::unique_ptr<char[]>> m_spares; // given back by ChunkScratch
};

} // namespace morvessa
