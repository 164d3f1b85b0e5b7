#pragma once
// Deciding the records a wide search found on their text: while the scan has each one at
// hand where it can, else read a stretch of the file at a time afterwards.
#include "research/refinedsearch.h"
#include "research/textrule.h"

#include <array>
#include <cstdint>
#include <vector>

namespace morvessa {

// What a rule decided on the records a scan showed (RowWatcher), each lane on its own.
class SeenDecisions {
public:
    SeenDecisions(const TextRule &rule, std::size_t rowCount) : m_rule(rule)
    {
        for (Lane &lane : m_lanes)
            lane.done.assign(rowCount, false);
    }
    // The watcher's call: the record's text folded as the scanner holds it.
    void see(unsigned lane, std::uint32_t row, std::string_view text);
    // Ends the seeing: the decisions by row, the first of a row seen twice.
    void finish();

    struct Decision {
        std::uint32_t row = 0;
        bool keeps = false;
        std::uint64_t held = 0; // with atLeast: a bit a term held
    };
    // The decision on row, where one was made; null else.
    const Decision *find(std::uint32_t row) const;

private:
    struct Lane {
        std::vector<Decision> decided;
        std::vector<bool> done; // rows decided, a bit a row
        std::vector<char> flags;
        std::string folded;
        TermPlaces::Room room;
    };
    const TextRule &m_rule;
    std::array<Lane, 2> m_lanes;
    std::vector<Decision> m_decided;
};

// Which of the records at tableRows the rule keeps (one flag each); held: the terms each
// one holds, with atLeast. Records seen are taken from seen where given.
std::vector<char> judged(const StoreTable &table, const std::vector<std::uint32_t> &tableRows,
                         const TextRule &rule, std::vector<TermsHeld> *held, const QStringList &distinct,
                         const SeenDecisions *seen = nullptr);

} // namespace morvessa
