#pragma once
// The characters that keep company with a query's hits: those within a span of characters
// either side of each hit, punctuation, blanks and control characters passed over but
// counted in the span, with Dunning's log-likelihood (G²) against the whole collection.
#include <QByteArray>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvessa {

struct StoreTable;

// Punctuation, blanks (separators) and control or format characters: never collocates.
bool passedOverInSpan(char32_t c);

// Counts the characters in the spans of lines whose sides were cut `span` characters wide.
class CollocateCounter {
public:
    explicit CollocateCounter(int span) : m_span(span) {}
    // A line's text before and after its hit (as context lines give them, `span` wide).
    void addLine(std::string_view before, std::string_view after);
    const std::unordered_map<char32_t, qint64> &counts() const { return m_counts; }
    qint64 spanCharacters() const { return m_spanCharacters; } // characters counted
    int span() const { return m_span; }

private:
    void count(char32_t c);
    int m_span;
    std::unordered_map<char32_t, qint64> m_counts; // by the character folded as the search folds it
    qint64 m_spanCharacters = 0;
};

// Whether c (folded as the search folds) stands within span characters of a line's hit,
// as the counter counts it.
bool spanHolds(std::string_view before, std::string_view after, int span, char32_t c);

// How often some characters occur in the collection's content, and how many characters
// it holds that could be collocates at all.
struct CharacterTally {
    std::unordered_map<char32_t, qint64> counts;
    qint64 total = 0;
};
CharacterTally tallyCharacters(const StoreTable &table, const std::unordered_map<char32_t, qint64> &wanted);
// Every character of the collection that could be a collocate, with its count.
CharacterTally tallyEveryCharacter(const StoreTable &table);
// Of a tally of every character, the wanted ones (0 for those it does not hold).
CharacterTally pickedTally(const CharacterTally &every, const std::unordered_map<char32_t, qint64> &wanted);

struct Collocate {
    char32_t character = 0;
    qint64 count = 0;           // in the spans
    qint64 collectionCount = 0; // in the whole collection
    double score = 0;           // log-likelihood, negative where the character is rarer near the hits
    QByteArray text() const;    // the character as UTF-8
};

// Dunning's G² of a 2x2 table: a of the character in the spans' spanTotal characters, and
// its collectionCount among the collection's collectionTotal; negative where a is below
// what chance gives.
double logLikelihood(qint64 a, qint64 spanTotal, qint64 collectionCount, qint64 collectionTotal);

// The collocates by count (most first), then character.
std::vector<Collocate> collocatesOf(const CollocateCounter &counter, const CharacterTally &tally);

} // namespace morvessa
