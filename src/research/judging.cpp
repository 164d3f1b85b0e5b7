/*
 * Decides which records a rule keeps, either from decisions recorded while a scan showed each
 * record or by reading the rest afterwards. SeenDecisions gathers decisions per lane through see,
 * merges them into one row-sorted list in finish, and only then can find answer. judged takes what
 * was found as it stands and reads the remaining records in ascending row order, splitting large
 * sets across two threads.
 */
#include "research/judging.h"

#include "research/stretchreader.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace morvessa {

namespace {

// Terms past these have no bit of their own: such records are read again.
constexpr std::size_t kBits = 64;

} // namespace

void SeenDecisions::see(unsigned lane, std::uint32_t row, std::string_view text)
{
    if (lane >= m_lanes.size())
        return;
    Lane &l = m_lanes[lane];
    // done is kept per lane, so the same row may still be decided once in the other lane; finish
    // keeps only one of the two.
    if (row >= l.done.size() || l.done[row])
        return; // shown again by the scan of another term: decided
    l.done[row] = true;
    l.room.folded = true; // the scanner holds the text folded
    Decision d{row, m_rule.keeps(text, l.flags, l.folded, l.room), 0};
    // With more than kBits terms the flags cannot be packed, so no decision is recorded and judged
    // reads this record again.
    if (l.flags.size() > kBits)
        return;
    for (std::size_t t = 0; t < l.flags.size(); ++t)
        d.held |= std::uint64_t(l.flags[t] ? 1 : 0) << t;
    l.decided.push_back(d);
}

void SeenDecisions::finish()
{
    for (Lane &l : m_lanes) {
        m_decided.insert(m_decided.end(), l.decided.begin(), l.decided.end());
        l.decided = {};
        l.done = {};
    }
    // The stable sort keeps lane 0's decision ahead of lane 1's for the same row, and unique keeps
    // that first one; find's binary search needs this order, so it works only after finish.
    std::stable_sort(m_decided.begin(), m_decided.end(),
                     [](const Decision &a, const Decision &b) { return a.row < b.row; });
    m_decided.erase(std::unique(m_decided.begin(), m_decided.end(),
                                [](const Decision &a, const Decision &b) { return a.row == b.row; }),
                    m_decided.end());
}

const SeenDecisions::Decision *SeenDecisions::find(std::uint32_t row) const
{
    const auto it = std::lower_bound(m_decided.begin(), m_decided.end(), row,
                                     [](const Decision &d, std::uint32_t r) { return d.row < r; });
    return it != m_decided.end() && it->row == row ? &*it : nullptr;
}

std::vector<char> judged(const StoreTable &table, const std::vector<std::uint32_t> &tableRows,
                         const TextRule &rule, std::vector<TermsHeld> *held, const QStringList &distinct,
                         const SeenDecisions *seen)
{
    std::vector<char> keeps(tableRows.size(), 0);
    if (held)
        held->assign(tableRows.size(), {});
    auto hold = [&](std::size_t k, const std::vector<char> &flags) {
        for (std::size_t t = 0; held && t < flags.size(); ++t) {
            if (flags[t])
                ++(*held)[k].held;
            else
                (*held)[k].missing << distinct.value(qsizetype(t));
        }
    };
    // What the scan decided stands; the rest is read in file order.
    std::vector<std::size_t> unseen;
    std::vector<char> seenFlags(std::size_t(distinct.size()), 0);
    for (std::size_t k = 0; k < tableRows.size(); ++k) {
        const SeenDecisions::Decision *d = seen ? seen->find(tableRows[k]) : nullptr;
        if (!d) {
            unseen.push_back(k);
            continue;
        }
        keeps[k] = d->keeps;
        // A kept record's held count and missing names come from these bits just as if it had been
        // read.
        for (std::size_t t = 0; t < seenFlags.size(); ++t)
            seenFlags[t] = char((d->held >> t) & 1);
        if (d->keeps)
            hold(k, seenFlags);
    }
    std::vector<std::size_t> &order = unseen;
    // Sorting the unseen positions by row lets the reader move forward through the content;
    // ascending[i] is the row of order[i].
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return tableRows[a] < tableRows[b]; });
    std::vector<std::uint32_t> ascending;
    for (const std::size_t k : order)
        ascending.push_back(tableRows[k]);
    auto judge = [&](std::size_t from, std::size_t to) {
        // Each call has its own reader, flags and buffers, so the two halves share only keeps and
        // held, written at distinct indexes k.
        StretchReader reader(table.content, ascending);
        std::vector<char> flags;
        std::string folded;
        TermPlaces::Room room;
        room.folded = table.contentFolded;
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t k = order[i];
            if (table.content.null(ascending[i]) || !rule.keeps(reader.at(i), flags, folded, room))
                continue;
            keeps[k] = 1;
            hold(k, flags);
        }
    };
    // Many records are decided in two halves at once, as the scan found them in two lanes.
    constexpr std::size_t kManyRecords = 4096;
    // With 5000 unseen records, half is 2500: another thread judges 2500 to 5000 while this one
    // judges 0 to 2500; below 4096, everything runs here.
    const std::size_t half = order.size() >= kManyRecords ? order.size() / 2 : order.size();
    std::thread other;
    if (half < order.size()) {
        try {
            other = std::thread(judge, half, order.size());
        } catch (const std::system_error &) { // no thread to be had: all on this one
            judge(half, order.size());
        }
    }
    judge(0, half);
    if (other.joinable())
        other.join();
    return keeps;
}

} // namespace morvessa
