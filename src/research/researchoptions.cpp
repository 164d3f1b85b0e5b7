/*
 * Derives a query's distinct terms as the refinement counts them, and checks before any search
 * that the options fit the query and each other.
 */
#include "research/researchoptions.h"

#include "research/punctuation.h"

namespace morvessa {

QStringList distinctTerms(const QueryAnalysis &analysis, bool withoutSeparators)
{
    QStringList terms;
    for (const QString &typed : analysis.terms) {
        const QString kept = withoutSeparators ? termWithoutSeparators(typed) : typed;
        qsizetype begin = 0, end = kept.size();
        // The "%" at each end is a like wildcard, not part of the term, so "%甲乙%" and "甲乙" are one
        // term; a term of "%" alone comes out empty and is dropped.
        while (begin < end && kept.at(begin) == QLatin1Char('%'))
            ++begin;
        while (end > begin && kept.at(end - 1) == QLatin1Char('%'))
            --end;
        const QString term = kept.mid(begin, end - begin);
        if (!term.isEmpty() && !terms.contains(term))
            terms << term;
    }
    return terms;
}

QString researchProblem(const ResearchOptions &options, const QueryAnalysis &analysis)
{
    // Terms are counted as ignorePunctuation would count them, so "行，路" and "行路" are one term when
    // it is set.
    const qsizetype terms = distinctTerms(analysis, options.ignorePunctuation).size();
    if (options.within > 0 && options.atLeast > 0)
        return QStringLiteral("--within 不能與 --at-least 一起使用。");
    if (options.within > 0 && analysis.mode == QueryMode::PlusOperator)
        return QStringLiteral("--within 只用於每個詞都要有的查詢，不能與以「+」開頭的查詢一起使用。");
    if (options.within > 0 && terms == 0)
        return QStringLiteral("--within 需要至少一個查詢詞。");
    if (options.atLeast > terms)
        return QStringLiteral("--at-least %1 超過查詢中不同的詞數（%2 個）。").arg(options.atLeast).arg(terms);
    // The two years are compared only when both are given; either one alone always passes.
    if (options.scope.since && options.scope.until && *options.scope.since > *options.scope.until)
        return QStringLiteral("--since %1 晚於 --until %2。").arg(*options.scope.since).arg(*options.scope.until);
    return {};
}

} // namespace morvessa
