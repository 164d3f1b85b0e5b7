/*
 * Hands out the contents of a column's rows in the ascending order given. A checked column is read
 * through its check a stretch of nearby rows at a time into one reused buffer, each view pointing
 * into it; rows that can't be read that way fall back to TextColumn::read alone.
 */
#include "research/stretchreader.h"

#include "store/chunkcheck.h"

#include <algorithm>

namespace morvessa {

namespace {

// A stretch ends where the next row lies further on than this, or it would grow past the most.
constexpr std::uint64_t kLargestGap = 16 << 10, kMostBytes = 1 << 20;

std::uint64_t beginOf(const TextColumn &column, std::uint32_t row)
{
    // A row begins where the row before it ends; row 0 begins at byte 0.
    return row == 0 ? 0 : column.ends[row - 1];
}

} // namespace

StretchReader::StretchReader(const TextColumn &column, const std::vector<std::uint32_t> &rows)
    : m_column(column), m_rows(rows)
{}

std::string_view StretchReader::at(std::size_t k)
{
    const std::uint32_t row = m_rows[k];
    if (!m_column.check)
        return m_column.at(row);
    const std::uint64_t begin = beginOf(m_column, row), end = m_column.ends[row];
    if (begin > end || end > m_column.bytes.size())
        return m_column.read(row, m_copy);
    if (begin < m_from || end > m_to) {
        std::uint64_t to = end;
        for (std::size_t next = k + 1; next < m_rows.size(); ++next) {
            const std::uint64_t nextBegin = beginOf(m_column, m_rows[next]), nextEnd = m_column.ends[m_rows[next]];
            // With the 16 KiB gap, rows at bytes 0–100 and 5,000–5,100 share one read; a next row
            // beginning 20,000 bytes past the stretch, ending over 1 MiB past begin, or ending
            // before begin stops it.
            if (nextBegin > to + kLargestGap || nextEnd - begin > kMostBytes || nextEnd < begin)
                break;
            to = std::max(to, nextEnd);
        }
        to = std::min<std::uint64_t>(to, m_column.bytes.size());
        m_buffer.resize(std::size_t(to - begin));
        if (!m_column.check->read(m_column.bytes.data() + begin, m_buffer.size(), m_buffer.data())) {
            m_from = m_to = 0;
            return m_column.read(row, m_copy); // as a row alone: the file failed its checks
        }
        m_from = begin;
        m_to = to;
    }
    return std::string_view(m_buffer).substr(std::size_t(begin - m_from), std::size_t(end - begin));
}

} // namespace morvessa
