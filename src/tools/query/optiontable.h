#pragma once
// The options of morvessa-query, declared once: the parser and the help text go through them.
#include <QString>
#include <QStringView>

#include <vector>

namespace morvessa::querytool {

enum class Id {
    Help,
    Version,
    Folder,
    Explain,
    Page,
    Format,
    Variants,
    Context,
    MaxHits,
    MaxCount,
    Count,
    Color,
    In,
    Since,
    Until,
    Sort,
    By,
    Collocates,
    Within,
    AtLeast,
    IgnorePunctuation,
    Similar,
    MinLength,
};

struct Option {
    Id id;
    QString shorts; // letters, the first one shown
    QString name;   // the long name, without "--"
    QString value;  // the value's name; empty for a switch
    QString help;
};

const std::vector<Option> &options();
const Option *byName(QStringView name);
const Option *byLetter(QChar letter);
QString nameOf(Id id);

} // namespace morvessa::querytool
