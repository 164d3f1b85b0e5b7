#pragma once
// Terms found across punctuation: 行路難行路難 finds 行路難，行路難. The characters passed
// over are the separators: Unicode punctuation (P*), blanks and line separators (Z*), and
// CR, LF and TAB.
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvessa {

bool isSeparator(char32_t c);

// text without its separators into out, and for each byte of out the byte of text it is.
void dropSeparators(std::string_view text, std::string &out, std::vector<std::size_t> &from);

// A like term without the separators among its characters (a set "[...]" stays as it is).
QString termWithoutSeparators(const QString &term);

// A like term whose matches include every match of term with anything between its
// characters: "行%路%難"; what the engine looks for before the separators are checked.
QString spreadTerm(const QString &term);

} // namespace morvessa
