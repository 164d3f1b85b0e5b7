// morvessa-research-bench: the research options of morvessa-query, whole process against
// whole process, on the kept copy of a collection (warm page cache).
//
//   morvessa-research-bench [--reps N] [--scale] [--work DIR] [COLLECTION.mdb]
//
// For the collection (and with --scale its table repeated ten times):
//   -c --within 10 明月 故鄉            beside rg -c '明月.{0,6}故鄉|故鄉.{0,6}明月' over the
//                                       content as text, one record a line;
//   -c --at-least 2 with four terms     beside -c + with the same terms;
//   -c --ignore-punctuation TERM        beside -c TERM;
//   -C 20 --sort left 明月 (and 不)      beside -C 20 明月 (不; every line printed);
//   --by year 明月, --collocates 3 明月 beside the plain search of 明月;
//   -c --similar 1 國破山河在           beside rg -c -F -f PIECES, the record's pieces, and the
//                                       memory of --similar that cannot be dropped.
// With --scale also a collection of long records (10-50 KB), its record nearest 50 KB the
// source of --similar. Each line shows the medians, the ratio, the target, and what each
// printed (the counts should agree where the two answer the same question). Never judges.
#include "corpus.h"
#include "generate.h"
#include "peer.h"
#include "sampled.h"

#include "research/punctuation.h"
#include "research/similar.h"
#include "store/mdbreader.h"
#include "store/storetable.h"
#include "text/textfold.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

// Runs argv with extra environment; its first output line into firstLine; the time taken.
double runTimed(const Args &argv, const Args &extraEnv, std::string *firstLine = nullptr)
{
    const bench::Output out = bench::runForOutput(argv, extraEnv);
    if (firstLine)
        *firstLine = out.firstLine;
    return out.ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The record --similar starts from: its row, and how morvessa-query names it.
struct Source {
    std::uint32_t row = 0;
    Args args; // after --similar
};

// The newest record holding term, as --similar 1 TERM takes it.
Source newestHolding(const morvessa::StoreTable &table, const QString &term)
{
    const std::string needle = term.toStdString();
    for (const std::uint32_t r : table.newestFirst())
        if (table.content.at(r).find(needle) != std::string_view::npos)
            return {r, {"1", needle}};
    throw std::runtime_error("no record holds " + needle);
}

// The record whose text is nearest 50 KB, as --similar N takes it (N in the whole list).
Source nearest50k(const morvessa::StoreTable &table)
{
    const std::span<const std::uint32_t> order = table.newestFirst();
    std::size_t best = 0;
    auto distance = [&](std::size_t k) {
        const auto size = std::int64_t(table.content.at(order[k]).size());
        return std::abs(size - std::int64_t(50 << 10));
    };
    for (std::size_t k = 1; k < order.size(); ++k)
        if (distance(k) < distance(best))
            best = k;
    return {order[best], {std::to_string(best + 1)}};
}

// A record cut into its pieces of `length` characters, each folded and without separators,
// as --similar looks for them: what rg -F -f is given.
void writePieces(const morvessa::StoreTable &table, std::uint32_t row, int length, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    const std::string_view text = table.content.at(row);
    std::u32string chars;
    for (const char32_t c : QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4())
        if (!morvessa::isSeparator(morvessa::foldChar(c)))
            chars.push_back(morvessa::foldChar(c));
    std::set<std::u32string> pieces;
    for (std::size_t i = 0; i + std::size_t(length) <= chars.size(); ++i)
        pieces.insert(chars.substr(i, std::size_t(length)));
    for (const std::u32string &p : pieces)
        out << QString::fromUcs4(p.data(), qsizetype(p.size())).toStdString() << '\n';
}

// Writes the content as plain lines for rg, one record a line, and the pieces of the record
// --similar starts from (the newest holding 國破山河在, or with longSource the one nearest 50 KB).
Source writeText(const std::string &mdb, const std::string &textPath, const std::string &piecesPath,
                 bool longSource)
{
    const auto table = morvessa::readMaindataInProcess(QString::fromStdString(mdb));
    if (!table)
        throw std::runtime_error(table.message().toStdString());
    bench::writeContentLines(**table, textPath);
    const Source source = longSource ? nearest50k(**table) : newestHolding(**table, QStringLiteral("國破山河在"));
    writePieces(**table, source.row, morvessa::kDefaultSimilarLength, piecesPath);
    return source;
}

struct Pair {
    const char *what;
    Args measured; // morvessa-query arguments after --folder DIR
    Args against;  // a whole command line; "{query}" is morvessa-query --folder DIR, "{text}" the text file
    const char *target;
};

const std::vector<Pair> &pairs()
{
    static const std::vector<Pair> list = {
        {"--within 10 明月 故鄉 / rg",
         {"-c", "--within", "10", "明月", "故鄉"},
         {"rg", "-c", "明月.{0,6}故鄉|故鄉.{0,6}明月", "{text}"},
         "<= 1.0"},
        {"--at-least 2 (4 terms) / +",
         {"-c", "--at-least", "2", "明月", "故鄉", "春風", "白雲"},
         {"{query}", "-c", "+明月", "故鄉", "春風", "白雲"},
         "<= 1.3"},
        {"--ignore-punctuation 明月 / 明月",
         {"-c", "--ignore-punctuation", "明月"},
         {"{query}", "-c", "明月"},
         "<= 1.5"},
        {"--ignore-punctuation 行路難 / 行路難",
         {"-c", "--ignore-punctuation", "行路難"},
         {"{query}", "-c", "行路難"},
         "<= 1.5"},
        {"-C 20 --sort left 明月 / -C 20",
         {"-C", "20", "--sort", "left", "明月"},
         {"{query}", "-C", "20", "明月"},
         "<= 1.3"},
        // Many lines: 180,917 on the corpus.
        {"-C 20 --sort left 不 / -C 20",
         {"-C", "20", "--sort", "left", "不"},
         {"{query}", "-C", "20", "不"},
         "<= 1.3"},
        {"--by year 明月 / 明月", {"--by", "year", "明月"}, {"{query}", "明月"}, "<= 1.3"},
        {"--collocates 3 明月 / 明月", {"--collocates", "3", "明月"}, {"{query}", "明月"}, "<= 1.3"},
        // rg counts the record the pieces come from too.
        {"--similar (its record) / rg -f PIECES",
         {"-c", "--similar", "{source}"},
         {"rg", "-c", "-F", "-f", "{pieces}", "{text}"},
         "<= 1.0"},
    };
    return list;
}

Args operator+(Args a, const Args &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each pair on one collection (only --similar's with longSource, its source the record
// nearest 50 KB), then the memory of --similar.
void measure(const std::string &name, const std::string &mdb, const QString &work, int reps, bool longSource)
{
    const QString folder = work + QStringLiteral("/") + QString::fromStdString(name);
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/jst.mdb"));
    QFile::link(QString::fromStdString(mdb), folder + QStringLiteral("/jst.mdb"));
    const std::string dir = folder.toStdString(), text = dir + "/content.txt", pieces = dir + "/pieces.txt";
    const Args env = {"XDG_CACHE_HOME=" + dir + "/cache"};
    const Source source = writeText(mdb, text, pieces, longSource);
    const Args query = {MORVESSA_QUERY_PROGRAM, "--folder", dir};
    runTimed(query + Args{"-c", "明月"}, env); // the kept copy, made once
    std::printf("\n%s (%s), medians of %d runs, page cache warm\n", name.c_str(), mdb.c_str(), reps);
    std::printf("%-36s %10s %10s %8s %8s   %s\n", "", "ms", "against", "ratio", "target", "counts");
    for (const Pair &p : pairs()) {
        const bool similar = std::count(p.measured.begin(), p.measured.end(), "{source}") > 0;
        if (longSource && !similar)
            continue;
        Args measured = query, against;
        for (const std::string &a : p.measured)
            if (a == "{source}")
                measured = measured + source.args;
            else
                measured.push_back(a);
        for (const std::string &a : p.against) {
            if (a == "{query}")
                against.insert(against.end(), query.begin(), query.end());
            else
                against.push_back(a == "{text}" ? text : a == "{pieces}" ? pieces : a);
        }
        std::vector<double> mine, theirs;
        std::string myCount, theirCount;
        for (int i = 0; i < reps; ++i) {
            mine.push_back(runTimed(measured, env, &myCount));
            theirs.push_back(runTimed(against, env, &theirCount));
        }
        const double a = median(mine), b = median(theirs);
        std::printf("%-36s %10.1f %10.1f %7.2f× %8s   %s / %s\n", p.what, a, b, b > 0 ? a / b : -1, p.target,
                    myCount.c_str(), theirCount.c_str());
    }
    // Anonymous and shared memory, sampled every millisecond: what the system cannot drop
    // (the kept copy's mapped and read pages it can).
    long keep = 0, all = 0;
    for (int i = 0; i < reps; ++i) {
        const bench::Run run = bench::runProcess(query + Args{"-c", "--similar"} + source.args, env);
        keep = std::max(keep, run.peak.keep);
        all = std::max(all, run.peak.all);
    }
    std::printf("%-36s %7.1f MB (peak of %d runs; with the file pages: %.1f MB)   target <= 50 MB\n",
                "--similar, memory not droppable", double(keep) / 1024, reps, double(all) / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    int reps = 5;
    bool scale = false;
    std::string mdb = bench::defaultCorpus(), workArg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--scale")
            scale = true;
        else if (a == "--work" && i + 1 < argc)
            workArg = argv[++i];
        else if (!a.empty() && a[0] != '-')
            mdb = a;
        else {
            std::printf("usage: morvessa-research-bench [--reps N] [--scale] [--work DIR] [COLLECTION.mdb]\n");
            return 2;
        }
    }
    if (!bench::findCollection(mdb))
        return 0;
    QTemporaryDir temporary;
    const QString work = workArg.empty() ? temporary.path() : QString::fromStdString(workArg);
    try {
        measure("collection", mdb, work, reps, false);
        if (scale) {
            const std::string repeated = (work + QStringLiteral("/repeated.mdb")).toStdString();
            if (!QFile::exists(QString::fromStdString(repeated)))
                bench::writeRepeated(mdb, repeated, 10);
            measure("ten times", repeated, work, std::max(1, reps / 2), false);
            // About as many bytes as the corpus, in records of 10-50 KB.
            const std::string longOnes = (work + QStringLiteral("/long.mdb")).toStdString();
            if (!QFile::exists(QString::fromStdString(longOnes)))
                bench::writeLongRecords(mdb, longOnes, 1500, 10000, 50000);
            measure("long records", longOnes, work, reps, true);
        }
    } catch (const std::exception &e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
