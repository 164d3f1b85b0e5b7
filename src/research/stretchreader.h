#pragma once
// The contents of many rows of a column, read a stretch of neighbouring rows at a time.
//
// A kept file's row is read from the file (TextColumn::read), one read a row: for the tens
// of thousands of records a wide search leaves to be decided on their text, the reads cost
// more than the deciding. Rows close together in the file come in one read instead.
#include "store/storetable.h"

#include <string>
#include <string_view>
#include <vector>

namespace morvessa {

class StretchReader {
public:
    // rows: ascending rows of column, the order they will be asked for.
    StretchReader(const TextColumn &column, const std::vector<std::uint32_t> &rows);
    // The content of rows[k], k asked for in ascending order; valid until the next call.
    std::string_view at(std::size_t k);

private:
    const TextColumn &m_column;
    const std::vector<std::uint32_t> &m_rows;
    std::string m_buffer, m_copy;
    std::uint64_t m_from = 0, m_to = 0; // the column's bytes in m_buffer
};

} // namespace morvessa
