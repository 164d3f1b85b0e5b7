#pragma once
// The lines of a concordance kept for sorting and showing: each line's text in blocks of
// a few hundred kilobytes, so a million lines cost their text and a small entry each,
// and a batch made on another thread joins the store without copying its text.
#include "search/concordance.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvessa {

class LineStore {
public:
    // Keeps a line of result row `row`; bytes that begin no character are kept as U+FFFD,
    // as the terminal prints them.
    void add(int row, const LinePieces &pieces);
    // Moves every line of `other` behind this store's.
    void append(LineStore &&other);

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    int row(std::size_t i) const { return int(m_entries[i].row); }
    qint64 offset(std::size_t i) const { return m_entries[i].offset; }
    std::string_view before(std::size_t i) const { return text(i).substr(0, m_entries[i].beforeBytes); }
    std::string_view hit(std::size_t i) const
    {
        return text(i).substr(m_entries[i].beforeBytes, m_entries[i].hitBytes);
    }
    std::string_view after(std::size_t i) const
    {
        return text(i).substr(std::size_t(m_entries[i].beforeBytes) + m_entries[i].hitBytes);
    }
    // The line as the printers take it.
    LinePieces pieces(std::size_t i) const { return {offset(i), before(i), hit(i), after(i)}; }
    // Bytes held, text and entries.
    std::size_t bytes() const;

private:
    struct Entry {
        qint64 offset;
        std::uint32_t row;
        std::uint32_t block;
        std::uint32_t at;
        std::uint32_t beforeBytes, hitBytes, afterBytes;
    };
    std::string_view text(std::size_t i) const
    {
        const Entry &e = m_entries[i];
        return std::string_view(m_blocks[e.block])
            .substr(e.at, std::size_t(e.beforeBytes) + e.hitBytes + e.afterBytes);
    }
    std::vector<Entry> m_entries;
    std::vector<std::string> m_blocks; // never grown past their first capacity: views stay valid
};

} // namespace morvessa
