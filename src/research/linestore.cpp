/*
 * Packs concordance lines into large text blocks, each line's before, hit and after stored back to
 * back in one block and found through an entry that holds its block index, start and lengths.
 */
#include "research/linestore.h"

#include "text/utf8.h"

#include <QByteArray>

namespace morvessa {

namespace {

constexpr std::size_t kBlockBytes = std::size_t(256) << 10;

} // namespace

void LineStore::add(int row, const LinePieces &pieces)
{
    std::string_view before = pieces.before, hit = pieces.hit, after = pieces.after;
    QByteArray shown[3];
    // Pieces that are not well-formed UTF-8 are replaced by contextLine's text, re-encoded and
    // kept alive in shown until appended.
    if (!wellFormedUtf8(before) || !wellFormedUtf8(hit) || !wellFormedUtf8(after)) {
        const ContextLine line = contextLine(pieces);
        shown[0] = line.before.toUtf8();
        shown[1] = line.hit.toUtf8();
        shown[2] = line.after.toUtf8();
        before = {shown[0].constData(), std::size_t(shown[0].size())};
        hit = {shown[1].constData(), std::size_t(shown[1].size())};
        after = {shown[2].constData(), std::size_t(shown[2].size())};
    }
    const std::size_t length = before.size() + hit.size() + after.size();
    // A line never straddles blocks: when the last block lacks room, a new one reserves 256 KiB,
    // or the line's length if that is larger.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < length) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlockBytes, length));
    }
    std::string &block = m_blocks.back();
    const Entry entry{pieces.offset,
                      std::uint32_t(row),
                      std::uint32_t(m_blocks.size() - 1),
                      std::uint32_t(block.size()),
                      std::uint32_t(before.size()),
                      std::uint32_t(hit.size()),
                      std::uint32_t(after.size())};
    block.append(before).append(hit).append(after);
    m_entries.push_back(entry);
}

void LineStore::append(LineStore &&other)
{
    const auto shift = std::uint32_t(m_blocks.size());
    for (std::string &block : other.m_blocks)
        m_blocks.push_back(std::move(block));
    m_entries.reserve(m_entries.size() + other.m_entries.size());
    for (Entry entry : other.m_entries) {
        // Entries name blocks by index, so other's indexes move past ours: with 3 blocks here,
        // other's block 1 becomes 4.
        entry.block += shift;
        m_entries.push_back(entry);
    }
    other.m_blocks.clear();
    other.m_entries.clear();
}

std::size_t LineStore::bytes() const
{
    // Capacities rather than sizes, so memory reserved but not yet filled is counted too.
    std::size_t total = m_entries.capacity() * sizeof(Entry);
    for (const std::string &block : m_blocks)
        total += block.capacity();
    return total;
}

} // namespace morvessa
