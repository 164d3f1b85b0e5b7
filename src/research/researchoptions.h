#pragma once
// What a research search asks beyond the query: which records count (a folder, a span of
// years), and what their terms must do in them (stand near each other, some of them
// suffice, punctuation between their characters). Shared by the terminal tool and the
// research window.
#include "search/queryanalysis.h"

#include <QString>

#include <optional>

namespace morvessa {

// The records a search keeps by their page name and date.
struct Scope {
    // Page names that begin with it, compared as text (backslashes included): "poems\12"
    // also keeps "poems\120\a.htm", "poems\12\" that folder alone. Empty: every name.
    QString prefix;
    // Years, inclusive; either given leaves out records without a date.
    std::optional<int> since, until;
    bool any() const { return !prefix.isEmpty() || since || until; }
};

struct ResearchOptions {
    Scope scope;
    // All-terms queries: an occurrence of every term inside one stretch of at most this many
    // characters, from the first character of the earliest to the last of the latest. 0: not asked.
    int within = 0;
    // Records holding at least this many of the distinct terms, most held first. 0: not asked.
    int atLeast = 0;
    // A term's characters match with punctuation, blanks and line breaks between them.
    bool ignorePunctuation = false;

    bool any() const { return scope.any() || within > 0 || atLeast > 0 || ignorePunctuation; }
    // Whether the record's content must be looked at, beyond what the search decides.
    bool readsContent() const { return within > 0 || atLeast > 0 || ignorePunctuation; }
};

// The years an option accepts.
inline constexpr int kFirstYear = 1, kLastYear = 9999;

// What is wrong with options for the query analysed: a message naming the option (the
// terminal's spelling, "--within"), or empty when they go together.
QString researchProblem(const ResearchOptions &options, const QueryAnalysis &analysis);

// The distinct non-empty terms of a query (QueryAnalysis::terms), as like matches them (the
// "%" at their ends taken off; without the separators among their characters where those
// are passed over), in the query's order.
QStringList distinctTerms(const QueryAnalysis &analysis, bool withoutSeparators = false);

} // namespace morvessa
