#pragma once
// Whether a record lies in a search's scope: its page name and its year.
#include "research/researchoptions.h"

#include <string>
#include <string_view>

namespace morvessa {

class ScopeTest {
public:
    explicit ScopeTest(const Scope &scope);
    // page: the record's page name (UTF-8); date: Jet's days since 1899-12-30, where dated.
    bool keeps(std::string_view page, double date, bool dated) const;

private:
    std::string m_prefix;
    bool m_byDate = false;
    double m_firstDay = 0, m_endDay = 0; // [first, end) in Jet's days
};

// The Jet day (days since 1899-12-30) on which year begins.
double firstDayOfYear(int year);

} // namespace morvessa
