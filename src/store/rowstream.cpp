/*
 * Turns rows of maindata into a byte stream on the writing side and back into RowSink calls on the
 * reading side. TableBuilderSink is the sink that appends rows to an in-memory table builder. The
 * writer buffers records and sends them once 64 KiB are buffered, at each sign of life and at the
 * end. The reader gathers chunks as they come, takes only whole records and checks every size
 * against its limit before trusting it. A 'B' must come before any 'R', and nothing may follow the
 * 'E'.
 */
#include "store/rowstream.h"

#include "base/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace morvessa {

namespace {

// 65536 bytes: the writer's send threshold and the reader's compaction threshold.
constexpr std::size_t kFlushAt = std::size_t(1) << 16;
// 42 bytes; the four texts follow in the order subject, htm, content, written.
constexpr std::size_t kRowHead = 1 + 1 + 8 + 4 * 8; // tag, nulls, date, four lengths

// written has no null bit, so a row read back always has a non-null written.
enum Nulls : std::uint8_t { SubjectNull = 1, HtmNull = 2, ContentNull = 4, DateNull = 8 };

template <typename T>
T numberAt(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

// The reserve is capped at 1,048,576 entries, so a damaged claim of, say, 2^40 rows allocates no
// more than that.
bool TableBuilderSink::begin(std::uint64_t claimedRows)
{
    // A claim is only a hint: a damaged table may claim more than it holds.
    const std::size_t reserve = std::size_t(std::min<std::uint64_t>(claimedRows, 1u << 20));
    for (TextColumnBuilder *t : {&m_out.subject, &m_out.htm, &m_out.content}) {
        t->ends.reserve(reserve);
        t->isNull.reserve(reserve);
    }
    m_out.date.reserve(reserve);
    m_out.dateNull.reserve(reserve);
    return true;
}

bool TableBuilderSink::add(const RowValues &row)
{
    m_out.subject.append(row.subject, row.subjectNull);
    m_out.htm.append(row.htm, row.htmNull);
    m_out.content.append(row.content, row.contentNull);
    m_out.written.append(row.written, false);
    m_out.addDate(row.date, row.dateNull);
    return true;
}

// Once a write fails, m_failed stays set: later calls drop the buffer without writing, so memory
// stays bounded and every later call returns false.
bool RowStreamWriter::flush()
{
    if (!m_failed && fileio::writeStream(m_fd, m_buffer.data(), m_buffer.size()) != 0)
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

bool RowStreamWriter::begin(std::uint64_t claimedRows)
{
    put("B", 1);
    put(&claimedRows, sizeof claimedRows);
    return !m_failed;
}

// Example: subject "ab" with the other texts empty takes 42 + 2 = 44 bytes.
bool RowStreamWriter::add(const RowValues &row)
{
    const std::uint8_t nulls = (row.subjectNull ? SubjectNull : 0) | (row.htmNull ? HtmNull : 0) |
                               (row.contentNull ? ContentNull : 0) | (row.dateNull ? DateNull : 0);
    put("R", 1);
    put(&nulls, 1);
    put(&row.date, sizeof row.date);
    for (const std::string *text : {&row.subject, &row.htm, &row.content, &row.written}) {
        const std::uint64_t size = text->size();
        put(&size, sizeof size);
    }
    for (const std::string *text : {&row.subject, &row.htm, &row.content, &row.written})
        put(text->data(), text->size());
    return m_buffer.size() < kFlushAt ? !m_failed : flush();
}

bool RowStreamWriter::progress()
{
    put("P", 1);
    return flush();
}

// The detail is cut to 256 bytes, the most the reader accepts.
bool RowStreamWriter::end(const Result<void, ReadFailure> &outcome)
{
    const std::uint8_t status = outcome ? ReadOk : outcome.failure().status;
    const std::string detail = outcome ? std::string() : outcome.failure().detail;
    const std::uint32_t size = std::uint32_t(std::min<std::size_t>(detail.size(), 256));
    put("E", 1);
    put(&status, 1);
    put(&size, sizeof size);
    put(detail.data(), size);
    return flush();
}

// The loop stops at the end record, so bytes after the 'E' in the same chunk leave m_at short of
// the size and are refused.
bool RowStreamReader::take(const char *data, std::size_t size)
{
    if (m_outcome) // nothing may follow the end
        return size == 0;
    m_pending.append(data, size);
    int taken;
    while ((taken = takeRecord()) == 1 && !m_outcome) {
    }
    if (taken < 0 || (m_outcome && m_at != m_pending.size()))
        return false;
    // Taken records go from the front now and then, not at every record.
    if (m_at > kFlushAt && m_at * 2 > m_pending.size()) {
        m_pending.erase(0, m_at);
        m_at = 0;
    }
    return true;
}

int RowStreamReader::takeRecord()
{
    // A 0 return leaves m_at unchanged, so the next take retries this record from its start.
    const std::size_t left = m_pending.size() - m_at;
    if (left == 0)
        return 0;
    const char *p = m_pending.data() + m_at;
    switch (p[0]) {
    case 'P':
        m_at += 1;
        return 1;
    case 'B': {
        // 9 bytes are the tag plus the count; a second 'B' is refused.
        if (left < 9)
            return 0;
        const auto claimed = numberAt<std::uint64_t>(p + 1);
        if (m_begun || claimed > m_limit || !m_sink.begin(claimed))
            return -1;
        m_begun = true;
        m_at += 9;
        return 1;
    }
    case 'R': {
        if (left < kRowHead)
            return 0;
        // Each size is checked before it is summed, so the total cannot wrap while m_limit stays
        // below 2^62.
        std::uint64_t sizes[4], total = 0;
        for (int i = 0; i < 4; ++i) {
            sizes[i] = numberAt<std::uint64_t>(p + 10 + 8 * i);
            if (sizes[i] > m_limit)
                return -1;
            total += sizes[i];
        }
        if (!m_begun || total > m_limit)
            return -1;
        // Example: with 50 bytes left and texts totalling 10, 52 are needed, so the reader waits
        // for more.
        if (left < kRowHead + total)
            return 0;
        const auto nulls = std::uint8_t(p[1]);
        RowValues row;
        row.date = numberAt<double>(p + 2);
        row.subjectNull = nulls & SubjectNull;
        row.htmNull = nulls & HtmNull;
        row.contentNull = nulls & ContentNull;
        row.dateNull = nulls & DateNull;
        const char *text = p + kRowHead;
        for (int i = 0; i < 4; ++i) {
            std::string *out[4] = {&row.subject, &row.htm, &row.content, &row.written};
            out[i]->assign(text, std::size_t(sizes[i]));
            text += sizes[i];
        }
        if (!m_sink.add(row))
            return -1;
        m_at += kRowHead + std::size_t(total);
        return 1;
    }
    case 'E': {
        // 6 bytes are the tag, the status byte and the four-byte detail length; the detail
        // follows.
        if (left < 6)
            return 0;
        const auto status = std::uint8_t(p[1]);
        const auto size = numberAt<std::uint32_t>(p + 2);
        if (status > Damaged || size > 256)
            return -1;
        if (left < 6 + size)
            return 0;
        if (status == ReadOk) {
            m_outcome = Result<void, ReadFailure>();
        } else {
            ReadFailure failure;
            failure.status = ReadStatus(status);
            failure.detail.assign(p + 6, size);
            m_outcome = Result<void, ReadFailure>(failure);
        }
        m_at += 6 + size;
        return 1;
    }
    // An unknown tag ends the stream as untrusted.
    default:
        return -1;
    }
}

} // namespace morvessa
