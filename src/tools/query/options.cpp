/*
 * Turns the arguments of morvessa-query into a CommandLine: help, version, a failure message, or
 * the QueryOptions of a search. readArguments first collects every option use and query word in
 * order, keeping only the first mistake. parseCommandLine then lets --help and --version win over
 * any mistake; otherwise searchOptions converts and checks the values, handing the interdependent
 * groups to researchOptions and lineStudyOptions. Every check returns at its first failure, so a
 * run reports a single problem.
 */
#include "tools/query/options.h"

#include "tools/query/optiontable.h"

#include "search/queryanalysis.h"
#include "store/connstring.h"
#include "text/terminalwidth.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace morvessa::querytool {

namespace {

const QString kProgram = QStringLiteral("morvessa-query");

// The usage text is built from the option table, so each option listed there appears with its
// first short letter if it has one, its long name and its value placeholder. That name column is
// left-aligned in 20 columns, and the whole text is wrapped to the terminal's width.
QString helpText()
{
    QString text = QStringLiteral("用法：%1 [選項] [--] [查詢…]\n"
                                  "在資料集中檢索，與主視窗的搜尋相同：每筆結果印成一行。\n\n"
                                  "查詢與主視窗的查詢框相同：「發熱 頭痛」、「-發熱 頭痛」（每個詞都要有）、"
                                  "「+發熱 頭痛」（有任一詞即可）；幾個引數以空白連成一個查詢；"
                                  "省略時列出全部資料。以「-」開頭的查詢寫在「--」之後，"
                                  "例如：%1 -- -發熱 頭痛\n\n選項：\n")
                       .arg(kProgram);
    for (const Option &option : options()) {
        QString names =
            option.shorts.isEmpty() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(option.shorts.front());
        names += QStringLiteral("--") + option.name;
        if (!option.value.isEmpty())
            names += QLatin1Char(' ') + option.value;
        text += QStringLiteral("  %1  %2\n").arg(names, -20).arg(option.help);
    }
    text += QStringLiteral("\n結束狀態：找到資料為 0；找不到資料為 1（訊息寫到標準錯誤；--count 只印 0）；"
                           "失敗（沒有或損毀的 %1、無效的查詢、錯誤的選項）為 2。")
                .arg(databaseFileName());
    return wrapForTerminal(text);
}

// Every failure message gets a second line pointing to --help.
CommandLine failure(const QString &what)
{
    CommandLine line;
    line.action = CommandLine::Fail;
    line.text = what + QStringLiteral("\n用法請見 %1 --help").arg(kProgram);
    return line;
}

// Text that is not a whole number, or falls outside int, fails toInt and gives nothing, as does a
// value below `least`. For example, countFrom("3x", 1) and countFrom("0", 1) are empty, while
// countFrom("3", 1) is 3.
std::optional<int> countFrom(const QString &text, int least)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < least)
        return std::nullopt;
    return value;
}

// The options as given, in order, and the words of the query.
struct Given {
    // Every use of an option is kept, so --page 2 --page 5 gives 5 through valueOf.
    std::vector<std::pair<Id, QString>> values; // the last of an option counts
    QStringList words;
    std::optional<QString> wrong; // the first mistake
    bool isSet(Id id) const
    {
        for (const auto &[which, value] : values)
            if (which == id)
                return true;
        return false;
    }
    // An option given without a value and one never given both yield an empty string; isSet tells
    // the two apart.
    QString valueOf(Id id) const
    {
        QString last;
        for (const auto &[which, value] : values)
            if (which == id)
                last = value;
        return last;
    }
};

Given readArguments(const QStringList &arguments)
{
    Given given;
    // Records one use of an option. A flag handed a value, through '=' or glued to its letter, is
    // a mistake but still counts as set. An option that needs a value takes the inline one, or
    // else the next argument, and advances i so that argument is not read again as a word or an
    // option.
    auto take = [&](const Option &option, const QString &shown, std::optional<QString> value, qsizetype &i) {
        if (option.value.isEmpty()) {
            // value_or keeps any earlier mistake, so the message shown is the first one found.
            if (value)
                given.wrong = given.wrong.value_or(QStringLiteral("%1 不接受值。").arg(shown));
            given.values.emplace_back(option.id, QString());
            return;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                given.wrong =
                    given.wrong.value_or(QStringLiteral("%1 需要一個值（%2）。").arg(shown, option.value));
                // When no argument is left, the option is not recorded at all.
                return;
            }
            value = arguments[++i]; // a value may begin with "-"
        }
        given.values.emplace_back(option.id, *value);
    };

    bool onlyQuery = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // A lone '-' and anything not starting with '-' are query words, and after '--' every
        // argument is one, so a query such as -發熱 can be written there.
        if (onlyQuery || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            given.words << arg;
        } else if (arg == QLatin1String("--")) {
            onlyQuery = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            // In --name=value the name is the text between -- and the first '='. The value is
            // everything after that '=' and may itself hold '='; for example, --format=json gives
            // the name format and the value json.
            const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
            const Option *option = byName(name);
            if (!option)
                given.wrong = given.wrong.value_or(QStringLiteral("不明的選項「--%1」。").arg(name));
            else
                take(*option, QStringLiteral("--") + name,
                     equals < 0 ? std::nullopt : std::optional<QString>(arg.mid(equals + 1)), i);
        } else {
            // A cluster of short letters is taken one letter at a time. The first letter that
            // needs a value ends the cluster, taking the rest of the argument as its value, or the
            // next argument when it is the last letter. An unknown letter stops the cluster, and
            // the message quotes the whole argument in the -- form.
            for (qsizetype j = 1; j < arg.size(); ++j) {
                const Option *option = byLetter(arg[j]);
                if (!option) {
                    given.wrong = given.wrong.value_or(
                        QStringLiteral("不明的選項「-%1」；以「-」開頭的查詢請寫在「--」之後，"
                                       "例如：%2 -- %3")
                            .arg(arg.mid(j, 1), kProgram, arg));
                    break;
                }
                const QString shown = QStringLiteral("-") + arg[j];
                if (!option->value.isEmpty() && j + 1 < arg.size()) {
                    take(*option, shown, arg.mid(j + 1), i);
                    break;
                }
                take(*option, shown, std::nullopt, i);
            }
        }
    }
    return given;
}

// The research options into options.research; a failure when one is wrong or they do not
// go with the query.
std::optional<CommandLine> researchOptions(const Given &given, QueryOptions &options)
{
    ResearchOptions &research = options.research;
    research.scope.prefix = given.valueOf(Id::In);
    // --in given with an empty value fails, while --in never given leaves the prefix empty and the
    // scope open.
    if (given.isSet(Id::In) && research.scope.prefix.isEmpty())
        return failure(QStringLiteral("--in 需要網頁名稱的開頭，不能是空的。"));
    for (const auto &[id, year] :
         {std::pair{Id::Since, &research.scope.since}, {Id::Until, &research.scope.until}}) {
        if (!given.isSet(id))
            continue;
        // --since and --until share one range check against kFirstYear and kLastYear, each written
        // through its pointer into scope.
        const std::optional<int> value = countFrom(given.valueOf(id), kFirstYear);
        if (!value || *value > kLastYear)
            return failure(QStringLiteral("--%1 需要 %2 到 %3 的年份數字，而不是「%4」。")
                               .arg(nameOf(id))
                               .arg(kFirstYear)
                               .arg(kLastYear)
                               .arg(given.valueOf(id)));
        *year = value;
    }
    for (const auto &[id, into] : {std::pair{Id::Within, &research.within}, {Id::AtLeast, &research.atLeast}}) {
        if (!given.isSet(id))
            continue;
        const std::optional<int> value = countFrom(given.valueOf(id), 1);
        if (!value)
            return failure(
                QStringLiteral("--%1 需要從 1 起算的數目，而不是「%2」。").arg(nameOf(id), given.valueOf(id)));
        *into = *value;
    }
    research.ignorePunctuation = given.isSet(Id::IgnorePunctuation);
    // researchProblem is asked last, once every research field is filled, against the analysed
    // query.
    if (const QString problem = researchProblem(research, analyseQuery(options.query)); !problem.isEmpty())
        return failure(problem);
    return std::nullopt;
}

// The value of option id among choices (by name), or why it cannot be.
template <class T>
std::optional<QString> choose(const Given &given, Id id, std::initializer_list<std::pair<const char *, T>> choices,
                              T &into)
{
    // Returns nothing both when the option is absent, leaving `into` untouched, and when the value
    // matches a choice. Only an unknown value, including an empty one, gives a message listing
    // every choice joined by 或.
    if (!given.isSet(id))
        return std::nullopt;
    const QString value = given.valueOf(id);
    QStringList names;
    for (const auto &[name, choice] : choices) {
        if (value == QLatin1String(name)) {
            into = choice;
            return std::nullopt;
        }
        names << QLatin1String(name);
    }
    return QStringLiteral("--%1 只能是 %2，而不是「%3」。")
        .arg(nameOf(id), names.join(QStringLiteral(" 或 ")), value);
}

// --sort, --by and --collocates, and what they do not go with.
CommandLine lineStudyOptions(const Given &given, CommandLine line)
{
    // Reads context, count, page and collocates, so it must run after searchOptions has set them.
    // The line is taken and returned by value.
    QueryOptions &options = line.options;
    if (const auto wrong =
            choose(given, Id::Sort, {{"right", LineOrder::Right}, {"left", LineOrder::Left}}, options.order))
        return failure(*wrong);
    if (const auto wrong =
            choose(given, Id::By, {{"folder", SpreadChoice::Folder}, {"year", SpreadChoice::Year}}, options.by))
        return failure(*wrong);
    // Only a negative context is refused here; a given --context 0 is allowed, because countOption
    // accepts 0 for it.
    if (given.isSet(Id::Sort) && options.context < 0)
        return failure(QStringLiteral("--sort 只能與 --context 一起使用。"));
    const bool by = options.by != SpreadChoice::None, collocates = options.collocates > 0;
    if (by && collocates)
        return failure(QStringLiteral("--by 與 --collocates 不能一起使用。"));
    // For example, --by year --page 2 fails here and names --by; when both --by and --collocates
    // are given, the check just above has already failed.
    if ((by || collocates) && (options.context >= 0 || options.count || options.page > 0))
        return failure(QStringLiteral("--%1 不能與 --context、--count 或 --page 一起使用。")
                           .arg(by ? nameOf(Id::By) : nameOf(Id::Collocates)));
    return line;
}

// The options of a command line that asks for a search, or why they cannot be.
CommandLine searchOptions(const Given &given)
{
    CommandLine line;
    QueryOptions &options = line.options;
    options.query = given.words.join(QLatin1Char(' '));
    options.folder = given.valueOf(Id::Folder);
    // An unset variable in a script gives --folder "": searching the program's own folder
    // instead would answer from another collection.
    if (given.isSet(Id::Folder) && options.folder.isEmpty())
        return failure(QStringLiteral("--folder 需要資料集的資料夾，不能是空的。"));
    // A file given as the folder would be taken for a folder holding a collection's database.
    if (const QFileInfo named(options.folder); named.exists() && !named.isDir())
        return failure(QStringLiteral("--folder 的「%1」不是資料夾：請給資料集所在的資料夾（其中有 %2）。")
                           .arg(options.folder, databaseFileName()));
    options.explain = given.isSet(Id::Explain);
    // A count option: its value, at least `least`; `what` says what it counts.
    std::optional<QString> wrongCount;
    // Once one count is wrong the rest are skipped. The message therefore names the first wrong
    // option in the order of the calls below, not in the order of the command line.
    auto countOption = [&](Id id, int least, const QString &what, int &into) {
        if (!given.isSet(id) || wrongCount)
            return;
        if (const std::optional<int> value = countFrom(given.valueOf(id), least))
            into = *value;
        else
            wrongCount = QStringLiteral("--%1 需要%2，而不是「%3」。").arg(nameOf(id), what, given.valueOf(id));
    };
    countOption(Id::Page, 1, QStringLiteral("從 1 起算的筆數"), options.page);
    // Context alone may be 0, a width of no characters around each hit; every other count starts
    // at 1.
    countOption(Id::Context, 0, QStringLiteral(" 0 或更大的字數"), options.context);
    countOption(Id::MaxCount, 1, QStringLiteral("從 1 起算的筆數"), options.maxCount);
    countOption(Id::MaxHits, 1, QStringLiteral("從 1 起算的行數"), options.maxHits);
    countOption(Id::Collocates, 1, QStringLiteral("從 1 起算的字數"), options.collocates);
    countOption(Id::Similar, 1, QStringLiteral("從 1 起算的筆數"), options.similar);
    countOption(Id::MinLength, 1, QStringLiteral("從 1 起算的字數"), options.minLength);
    if (wrongCount)
        return failure(*wrongCount);
    // Without --format the output is text; --format with an empty value falls through to the
    // failure like any unknown name.
    const QString format = given.isSet(Id::Format) ? given.valueOf(Id::Format) : QStringLiteral("text");
    if (format == QLatin1String("text"))
        options.format = OutputFormat::Text;
    else if (format == QLatin1String("tsv"))
        options.format = OutputFormat::Tsv;
    else if (format == QLatin1String("json"))
        options.format = OutputFormat::Json;
    else
        return failure(QStringLiteral("--format 只能是 text、tsv 或 json，而不是「%1」。").arg(format));
    // Without --color the field keeps the default set in QueryOptions.
    if (given.isSet(Id::Color)) {
        const QString when = given.valueOf(Id::Color);
        if (when == QLatin1String("auto"))
            options.color = ColorChoice::Auto;
        else if (when == QLatin1String("always"))
            options.color = ColorChoice::Always;
        else if (when == QLatin1String("never"))
            options.color = ColorChoice::Never;
        else
            return failure(QStringLiteral("--color 只能是 auto、always 或 never，而不是「%1」。").arg(when));
    }
    options.variants = given.isSet(Id::Variants);
    options.count = given.isSet(Id::Count);
    // Runs after options.query is set, because researchOptions analyses the query.
    if (const std::optional<CommandLine> wrong = researchOptions(given, options))
        return *wrong;
    // These combination checks run in a fixed order and stop at the first conflict. For example,
    // --page 2 --count fails on --page before --similar or --by is looked at.
    if (given.isSet(Id::MaxHits) && options.context < 0)
        return failure(QStringLiteral("--max-hits 只能與 --context 一起使用。"));
    if (options.page > 0 && (options.count || options.context >= 0))
        return failure(QStringLiteral("--page 不能與 --count 或 --context 一起使用。"));
    if (given.isSet(Id::MinLength) && options.similar == 0)
        return failure(QStringLiteral("--min-length 只能與 --similar 一起使用。"));
    if (options.similar > 0 &&
        (options.page > 0 || options.context >= 0 || given.isSet(Id::By) || options.collocates > 0))
        return failure(QStringLiteral("--similar 不能與 --page、--context、--by 或 --collocates 一起使用。"));
    return lineStudyOptions(given, line);
}

} // namespace

// Always and Never decide alone. Auto colours only when standard output is a terminal, TERM is set
// and is not dumb, and NO_COLOR is unset or empty.
bool colorHits(ColorChoice choice, bool stdoutIsTerminal)
{
    switch (choice) {
    case ColorChoice::Always:
        return true;
    case ColorChoice::Never:
        return false;
    case ColorChoice::Auto:
        break;
    }
    const QByteArray term = qgetenv("TERM");
    return stdoutIsTerminal && !term.isEmpty() && term != "dumb" && qEnvironmentVariableIsEmpty("NO_COLOR");
}

// --help wins over --version, and both win over any mistake, so --help --bogus still prints the
// help. Otherwise a mistake found while reading the arguments fails before any value is converted.
CommandLine parseCommandLine(const QStringList &arguments)
{
    const Given given = readArguments(arguments);
    CommandLine line;
    if (given.isSet(Id::Help)) {
        line.action = CommandLine::ShowHelp;
        line.text = helpText();
        return line;
    }
    if (given.isSet(Id::Version)) {
        line.action = CommandLine::ShowVersion;
        line.text = kProgram + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        return line;
    }
    if (given.wrong)
        return failure(*given.wrong);
    return searchOptions(given);
}

} // namespace morvessa::querytool
