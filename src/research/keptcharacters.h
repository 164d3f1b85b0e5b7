#pragma once
// The tally of every character of a collection, kept beside its kept column file, so that
// the collocates of a collection met before do not read the whole of it again: the tally
// depends on the content alone, which the column file's key names.
//
// The file (KEY.characters in the kept folder) is only a speed-up: one that is missing,
// of another key or version, cut short or changed in any byte is passed over and made
// again. A few of the newest are kept; the folder may be removed at any time.
#include "research/collocates.h"

#include <QString>

namespace morvessa {

// tallyCharacters, taken from the kept tally of table's content where there is one, else
// counted and kept (where the content comes from a settled column file and keptFolder
// takes files). An empty keptFolder keeps nothing.
CharacterTally keptTallyOf(const StoreTable &table, const std::unordered_map<char32_t, qint64> &wanted,
                           const QString &keptFolder);

// The file the tally of content named by key is kept in.
QString keptTallyPath(const QString &keptFolder, std::uint64_t key);

} // namespace morvessa
