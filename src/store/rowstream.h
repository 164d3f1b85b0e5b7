#pragma once
// Rows of table maindata sent by the reading program over a pipe, for a table held in this
// process's memory: the way a collection is read when no column file can be written (a
// full disk, a file-size limit, a cache folder that cannot be used). Memory has no size
// limit a file has, and the reading program still runs apart.
//
// The stream: 'B' and the claimed row count; 'R' and a row; 'P', a sign of life between
// rows; 'E' and the reading's outcome, last. Numbers are in this machine's byte order
// (both ends are this program).
#include "store/storetable.h"
#include "store/tableread.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morvessa {

// Builds the table in this process's memory.
class TableBuilderSink : public RowSink {
public:
    explicit TableBuilderSink(StoreTableBuilder &out) : m_out(out) {}
    bool begin(std::uint64_t claimedRows) override;
    bool add(const RowValues &row) override;

private:
    StoreTableBuilder &m_out;
};

class RowStreamWriter : public RowSink {
public:
    explicit RowStreamWriter(int fd) : m_fd(fd) {}
    bool begin(std::uint64_t claimedRows) override;
    bool add(const RowValues &row) override;
    // A sign of life, sent at once.
    bool progress();
    // The reading's outcome, then everything still buffered.
    bool end(const Result<void, ReadFailure> &outcome);

private:
    void put(const void *data, std::size_t size) { m_buffer.append(static_cast<const char *>(data), size); }
    bool flush();

    int m_fd;
    bool m_failed = false;
    std::string m_buffer;
};

class RowStreamReader {
public:
    // byteLimit bounds what one row may hold and the rows claimed (the database's size
    // bounds both): a stream past it is not trusted.
    RowStreamReader(RowSink &sink, std::uint64_t byteLimit) : m_sink(sink), m_limit(byteLimit) {}
    // Takes bytes as they come; false when they do not make a stream or the sink refused a
    // row (then reading stops).
    bool take(const char *data, std::size_t size);
    // The outcome the stream ended with; none when it has not ended (cut short).
    const std::optional<Result<void, ReadFailure>> &outcome() const { return m_outcome; }

private:
    // Takes one whole record from the front of the pending bytes: 1 taken, 0 not yet whole,
    // -1 not a stream.
    int takeRecord();

    RowSink &m_sink;
    std::uint64_t m_limit;
    std::string m_pending;
    std::size_t m_at = 0;
    bool m_begun = false;
    std::optional<Result<void, ReadFailure>> m_outcome;
};

} // namespace morvessa
