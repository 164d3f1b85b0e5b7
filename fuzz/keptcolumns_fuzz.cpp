// The kept column file, the outside bytes the program trusts most: bytes -> a file mapped as
// a kept copy of the test collection -> searches over it. A copy that is damaged may only be
// passed over or fail its checks; one that passes them answers exactly as the collection
// read afresh does. Never a crash, never another answer.
#include "fuzztarget.h"

#include "engine/contentscanner.h"
#include "engine/fastscan.h"
#include "engine/searchstatement.h"
#include "store/columnfile.h"
#include "store/mdbreader.h"
#include "store/storetable.h"
#include "tabletext.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

std::shared_ptr<const morvessa::StoreTable> g_fresh;

morvessa::SearchStatement statement(morvessa::SearchStatement::Kind kind, QStringList patterns)
{
    morvessa::SearchStatement s;
    s.kind = kind;
    s.patterns = std::move(patterns);
    return s;
}

const std::vector<morvessa::SearchStatement> &statements()
{
    using morvessa::SearchStatement;
    static const std::vector<SearchStatement> all{
        statement(SearchStatement::AllRows, {}),
        statement(SearchStatement::AllTerms, {QStringLiteral("%發熱%")}),
        statement(SearchStatement::AllTerms, {QStringLiteral("%發熱%"), QStringLiteral("%頭痛%")}),
        statement(SearchStatement::AnyTerm, {QStringLiteral("%桂枝%"), QStringLiteral("%麻黃%")}),
    };
    return all;
}

std::vector<std::uint32_t> rowsOf(const morvessa::StoreTable &table, const morvessa::SearchStatement &s)
{
    const morvessa::ContentScanner scanner(table.content, table.contentFolded);
    return morvessa::runFast(s, scanner, table.newestFirst(), nullptr, nullptr)
        .value_or(std::vector<std::uint32_t>{});
}

std::vector<std::vector<std::uint32_t>> g_rows;
std::string g_everything;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The seed, a kept copy of the test collection, is 380 KB.
    fuzz::useFormat(argc, argv, {512 * 1024, "keptcolumns"});
    const auto table = morvessa::readMaindataInProcess(QStringLiteral(MORVESSA_TEST_DATA "/collection/jst.mdb"),
                                                       morvessa::ContentForm::Folded);
    if (!table)
        fuzz::fail("the collection cannot be read");
    g_fresh = *table;
    for (const auto &s : statements())
        g_rows.push_back(rowsOf(*g_fresh, s));
    g_everything = morvessa::test::tableText(*g_fresh);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (std::size_t(1) << 22))
        return 0;
    const int fd = ::memfd_create("kept", MFD_CLOEXEC);
    if (fd < 0)
        fuzz::fail("no file in memory to be had");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            fuzz::fail("the input cannot be written");
        written += std::size_t(n);
    }
    auto mapped = morvessa::mapColumnFile(fd, true, nullptr, true, QStringLiteral("jst.mdb"));
    ::close(fd);
    if (!mapped)
        return 0; // passed over: the collection is read again
    const morvessa::StoreTable &table = **mapped;
    // Scans run before the checks settle, as a search's do; what they find counts only after.
    std::vector<std::vector<std::uint32_t>> rows;
    for (const auto &s : statements())
        rows.push_back(rowsOf(table, s));
    if (!table.settled())
        return 0;
    if (rows != g_rows)
        fuzz::fail("a kept copy that passed its checks found other rows");
    if (morvessa::test::tableText(table) != g_everything)
        fuzz::fail("a kept copy that passed its checks holds other texts");
    return 0;
}
