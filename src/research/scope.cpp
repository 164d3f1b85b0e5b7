#include "research/scope.h"

#include <QDate>

#include <cmath>

namespace morvessa {

namespace {

// Day 0 of Jet's dates.
const qint64 kJetEpoch = QDate(1899, 12, 30).toJulianDay();

} // namespace

double firstDayOfYear(int year)
{
    return double(QDate(year, 1, 1).toJulianDay() - kJetEpoch);
}

ScopeTest::ScopeTest(const Scope &scope) : m_prefix(scope.prefix.toStdString())
{
    m_byDate = scope.since || scope.until;
    m_firstDay = firstDayOfYear(scope.since.value_or(kFirstYear));
    m_endDay = firstDayOfYear(scope.until.value_or(kLastYear) + 1);
}

bool ScopeTest::keeps(std::string_view page, double date, bool dated) const
{
    if (!page.starts_with(m_prefix))
        return false;
    if (!m_byDate)
        return true;
    if (!dated)
        return false;
    // Jet writes a time before 1899-12-30 as a fraction added to a negative day: the day is
    // the whole part, toward zero.
    const double day = std::trunc(date);
    return day >= m_firstDay && day < m_endDay;
}

} // namespace morvessa
