/*
 * Writes each kind of result of the query tool to a stdio stream as plain text, as TSV or as one
 * JSON object a line: result rows, context lines, spreads, shared passages, collocates, counts and
 * the explained search. Strings reach JSON through jsonString and TSV through the table helpers.
 * Context lines pass through ContextPrinter, which fills a byte buffer, reuses a record's title
 * and page across its lines, and writes the buffer out once it passes its batch size, on flush and
 * on destruction. printContextLines can share the making of lines with a second thread, handing
 * turns over with two semaphores so that rows still come out in order.
 */
#include "tools/query/output.h"

#include "engine/recordstore.h"
#include "research/refinedsearch.h"
#include "research/researchrun.h"
#include "research/similar.h"
#include "search/concordance.h"
#include "search/contextsearch.h"
#include "text/utf8.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace morvessa::querytool {

namespace {

void write(std::FILE *out, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
}

} // namespace

QByteArray jsonString(QByteArrayView utf8)
{
    static const char kHex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // The byte is read unsigned because, where char is signed, a UTF-8 lead byte such as 0xE4
        // would be negative and would be taken for a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

void printLine(std::FILE *stream, const QString &text)
{
    write(stream, text.toUtf8());
    std::fputc('\n', stream);
}

namespace {

// What printRows adds to a row with --at-least, in format.
QByteArray termsHeld(const TermsHeld &terms, int termCount, OutputFormat format)
{
    // Text gives " 2/3" for two of three terms, then the missing terms after a label. TSV always
    // adds two columns, the held count and the missing terms joined by blanks, even when none is
    // missing. JSON begins with a comma because it is spliced into an object that is still open.
    const QByteArray held = QByteArray::number(terms.held);
    switch (format) {
    case OutputFormat::Text: {
        QByteArray text = ' ' + held + '/' + QByteArray::number(termCount);
        if (!terms.missing.isEmpty())
            text += " 缺：" + terms.missing.join(QStringLiteral("、")).toUtf8();
        return text;
    }
    case OutputFormat::Tsv:
        return '\t' + held + '\t' + tsvField(terms.missing.join(QLatin1Char(' ')).toUtf8());
    case OutputFormat::Json: {
        QByteArray json = ",\"held\":" + held + ",\"missing\":[";
        for (qsizetype i = 0; i < terms.missing.size(); ++i)
            json += (i ? "," : "") + jsonString(terms.missing[i].toUtf8());
        return json + ']';
    }
    }
    return {};
}

} // namespace

void printRows(std::FILE *out, const ResultRows &rows, OutputFormat format, int pageRow, const QString &pagePath,
               const RowTerms &terms)
{
    QByteArray line;
    for (int r = 0; r < rows.count(); ++r) {
        const QByteArray title = rows.utf8(r, 0);
        const QByteArray page = rows.utf8(r, 1);
        // Rows past the end of the held list get no addition, and neither does any row when there
        // is no list.
        const QByteArray held = terms.held && std::size_t(r) < terms.held->size()
                                    ? termsHeld((*terms.held)[std::size_t(r)], terms.termCount, format)
                                    : QByteArray();
        switch (format) {
        case OutputFormat::Text:
            // In text the --at-least addition follows the title, before the TAB; in TSV it adds
            // columns after the page.
            line = title + held + '\t' + page;
            break;
        case OutputFormat::Tsv:
            line = tsvField(title) + '\t' + tsvField(page) + held;
            break;
        case OutputFormat::Json:
            // Rows are numbered from 1 here, as pageRow is, so the path lands in the object of the
            // chosen row.
            line = "{\"row\":" + QByteArray::number(r + 1) + ",\"title\":" + jsonString(title) +
                   ",\"page\":" + jsonString(page) + held;
            if (r + 1 == pageRow)
                line += ",\"path\":" + jsonString(pagePath.toUtf8());
            line += '}';
            break;
        }
        line += '\n';
        write(out, line);
    }
    // Text and TSV give the page path as one extra line after all the rows, while JSON gives it
    // only inside its row's object. A pageRow of 0 adds nothing.
    if (pageRow > 0 && format == OutputFormat::Text)
        printLine(out, pagePath);
    else if (pageRow > 0 && format == OutputFormat::Tsv)
        write(out, tsvField(pagePath.toUtf8()) + '\n');
}

namespace {

// Context as one line of text: control characters (CR, LF, TAB) become blanks. Eight
// bytes at a time: long records break their lines often.
void blankControls(char *p, std::size_t n)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu, kTops = 0x8080808080808080u,
                            kBlanks = 0x2020202020202020u;
    std::size_t k = 0;
    for (std::uint64_t word; k + 8 <= n; k += 8) {
        // memcpy loads and stores the word without alignment or aliasing trouble. Byte order does
        // not matter, since each byte is treated on its own.
        std::memcpy(&word, p + k, 8);
        // A byte's top bit: set where the byte is below 0x20.
        const std::uint64_t below = ~(((word & kLow7) + 0x6060606060606060u) | word) & kTops;
        if (!below)
            continue;
        // Each marked byte's top bit moves down to 1, and multiplying by 0xFF fills that byte,
        // giving a mask that swaps just those bytes for blanks.
        const std::uint64_t bytes = (below >> 7) * 0xFF;
        word = (word & ~bytes) | (kBlanks & bytes);
        std::memcpy(p + k, &word, 8);
    }
    // The last one to seven bytes are handled one at a time.
    for (; k < n; ++k)
        if (static_cast<unsigned char>(p[k]) < 0x20)
            p[k] = ' ';
}

// Copies bytes to `to` and returns where they end; control characters become blanks
// where `oneLine`.
char *put(char *to, QByteArrayView bytes, bool oneLine = false)
{
    std::memcpy(to, bytes.data(), std::size_t(bytes.size()));
    if (oneLine)
        blankControls(to, std::size_t(bytes.size()));
    return to + bytes.size();
}

QByteArrayView viewOf(std::string_view piece)
{
    return {piece.data(), qsizetype(piece.size())};
}

} // namespace

void ContextPrinter::print(const ResultRows &rows, int row, const LinePieces &pieces)
{
    // The title, the page and the text before the offset are made again only when the record
    // changes, so a record with many lines builds them once.
    if (&rows != m_rows || row != m_row) {
        m_rows = &rows;
        m_row = row;
        m_title = rows.utf8(row, 0);
        m_page = rows.utf8(row, 1);
        m_names = m_title + '\t' + m_page + '\t';
    }
    QByteArrayView before = viewOf(pieces.before), hit = viewOf(pieces.hit), after = viewOf(pieces.after);
    // Owns the converted pieces that the views are repointed to, so it must live until the line is
    // built.
    QByteArray shown[3];
    // Pieces that lie one after another are cut where characters begin: they are
    // well-formed when the whole line is.
    const bool together = before.end() == hit.begin() && hit.end() == after.begin();
    // When the three pieces form one span, one check covers them; otherwise each piece is checked
    // on its own.
    const bool wellFormed =
        together ? wellFormedUtf8(
                       {pieces.before.data(), pieces.before.size() + pieces.hit.size() + pieces.after.size()})
                 : wellFormedUtf8(pieces.before) && wellFormedUtf8(pieces.hit) && wellFormedUtf8(pieces.after);
    if (!wellFormed) {
        // Bytes that begin no character show as U+FFFD, as in the window.
        const ContextLine line = contextLine(pieces);
        shown[0] = line.before.toUtf8();
        shown[1] = line.hit.toUtf8();
        shown[2] = line.after.toUtf8();
        before = shown[0];
        hit = shown[1];
        after = shown[2];
    }
    if (m_format == OutputFormat::Text) {
        // The usual output, and the longest: built in one buffer, without conversions.
        // Sized once, then filled: a line is a dozen short pieces.
        char number[24];
        // 24 bytes hold any 64-bit number with its sign.
        const auto [numberEnd, ec] = std::to_chars(number, number + sizeof number, pieces.offset);
        const bool red = m_marks == HitMarks::Red;
        // With red, the ANSI escape sequences set red and reset it; otherwise the hit goes between
        // corner brackets.
        const QByteArrayView open(red ? "\x1b[31m" : "【"), close(red ? "\x1b[0m" : "】");
        const std::size_t from = m_text.size();
        // The size is the exact sum of what is written next: the names, the digits, one TAB, the
        // three pieces, both marks and the newline. Any change to those writes must change this
        // sum too.
        m_text.resize(from + std::size_t(m_names.size() + (numberEnd - number) + 1 + before.size() + open.size() +
                                         hit.size() + close.size() + after.size() + 1));
        char *to = put(m_text.data() + from, m_names);
        to = put(to, QByteArrayView(number, numberEnd));
        *to++ = '\t';
        // Only the three pieces are turned into one line; the title and page go as they are.
        to = put(put(put(put(put(to, before, true), open), hit, true), close), after, true);
        *to = '\n';
        if (m_text.size() >= m_batch)
            flush();
        return;
    }
    const QByteArray offset = QByteArray::number(pieces.offset);
    QByteArray &text = m_line;
    if (m_format == OutputFormat::Tsv) {
        text = concordanceLine(TableFormat::Tsv, m_title, m_page, pieces.offset, before, hit, after);
    } else {
        text = "{\"row\":" + QByteArray::number(row + 1) + ",\"title\":" + jsonString(m_title) +
               ",\"page\":" + jsonString(m_page) + ",\"offset\":" + offset + ",\"before\":" + jsonString(before) +
               ",\"hit\":" + jsonString(hit) + ",\"after\":" + jsonString(after) + "}\n";
    }
    m_text.append(text.constData(), std::size_t(text.size()));
    if (m_text.size() >= m_batch)
        flush();
}

// Off a terminal, lines gather up to 64 KiB before a write; on a terminal the batch of 0 writes
// each line as soon as it is made.
ContextPrinter::ContextPrinter(std::FILE *out, OutputFormat format, HitMarks marks)
    : m_out(out), m_format(format), m_marks(marks), m_batch(isatty(fileno(out)) ? 0 : std::size_t(64) << 10)
{}

ContextPrinter::~ContextPrinter()
{
    flush();
}

// Uses fwrite only, leaving whatever the FILE buffers to the FILE.
void ContextPrinter::flush()
{
    std::fwrite(m_text.data(), 1, m_text.size(), m_out);
    m_text.clear();
}

qint64 printContextLines(std::FILE *out, const ContextSearch &search, int records, OutputFormat format,
                         HitMarks marks, const LineStretches &stretches)
{
    // Returns the number of lines made, counted in the callback and summed over both threads.
    qint64 lines = 0;
    if (records <= 0 || !search.outcome.rows)
        return lines;
    const ResultRows &rows = *search.outcome.rows;
    ContextPrinter mine(out, format, marks);
    // Passes on what eachLineOfRows returns, which the helper keeps as the row its stretch stopped
    // at.
    auto printRows = [&](ContextPrinter &printer, int from, int count, qint64 &printed,
                         const std::function<bool()> &goOn = {}) {
        return search.eachLineOfRows(
            from, count,
            [&](int r, const LinePieces &line) {
                ++printed;
                printer.print(rows, r, line);
            },
            count, goOn);
    };
    // Making the lines' text takes longer than writing it: off a terminal, a second thread
    // makes every other stretch of rows while this one makes and writes the stretch before
    // it. Past a megabyte held it stops at a row, and this one goes on from there.
    const int stretch = std::max(1, stretches.rows);
    ContextPrinter theirs(out, format, marks);
    theirs.holdLines();
    // ready tells this thread that a helper stretch is done, and free lets the helper start its
    // next one; free begins at 1, so the helper's first stretch runs alongside this thread's
    // first. Together they keep the two threads off theirs at the same time: the helper fills it
    // only between free.acquire and ready.release, and this thread flushes it only between
    // ready.acquire and free.release.
    std::binary_semaphore ready{0};
    std::counting_semaphore<> free{1};  // counting: a last release on the way out may go unused
    std::atomic<bool> abandoned{false}; // this thread left early: the other stops too
    std::atomic<int> theirEnd{0};       // where their last stretch stopped
    qint64 theirLines = 0;
    std::jthread helper;
    // On a terminal, or with no more rows than one stretch, all rows are made on this thread.
    if (records > stretch && !isatty(fileno(out))) {
        try {
            helper = std::jthread([&] {
                // The helper takes every second stretch. With a stretch of 3 and 10 records it
                // makes rows 3–5 and then 9, while this thread makes 0–2 and 6–8.
                for (int from = stretch; from < records; from += 2 * stretch) {
                    free.acquire();
                    if (abandoned.load())
                        return;
                    const int stopped = printRows(theirs, from, std::min(stretch, records - from), theirLines,
                                                  [&] { return theirs.held() < stretches.mostHeld; });
                    // Relaxed order is enough, because ready.release orders this store before this
                    // thread's ready.acquire.
                    theirEnd.store(stopped, std::memory_order_relaxed);
                    ready.release();
                }
            });
        } catch (const std::system_error &) { // no thread to be had: all on this one
        }
    }
    if (!helper.joinable()) {
        printRows(mine, 0, records, lines);
        return lines;
    }
    try {
        for (int from = 0; from < records; from += 2 * stretch) {
            printRows(mine, from, std::min(stretch, records - from), lines);
            const int next = from + stretch;
            if (next >= records)
                break;
            ready.acquire();
            // This thread's stretch is written before the helper's, which keeps the rows in order.
            mine.flush();
            theirs.flush();
            const int stopped = theirEnd.load(std::memory_order_relaxed), end = std::min(records, next + stretch);
            free.release();
            // Rows the helper left after it stopped are made here, up to the end of its stretch;
            // when stopped is already at that end, nothing is printed. The helper was freed just
            // before, so meanwhile it makes its next stretch.
            printRows(mine, stopped, end - stopped, lines);
        }
    } catch (...) { // the other thread must not wait for its turn for ever
        // Setting abandoned before the release makes the helper, woken at free.acquire, return
        // instead of going on, so the jthread's join during unwinding can end.
        abandoned.store(true);
        free.release();
        throw;
    }
    // Joined before theirLines is read, so the helper's count is final.
    helper.join();
    return lines + theirLines;
}

// Gathers all kept lines of the records first, then writes them on this thread alone in the sorted
// order of their indices. Result sorts with no key, while Left and Right sort with one key on the
// text before or after the hit. Returns the number of lines written.
qint64 printSortedContextLines(std::FILE *out, const ContextSearch &search, int records, OutputFormat format,
                               HitMarks marks, LineOrder order)
{
    if (records <= 0 || !search.outcome.rows)
        return 0;
    const LineStore lines = keptLines(search, records);
    const SortKey key{order == LineOrder::Left ? SortField::Left : SortField::Right};
    const std::vector<std::uint32_t> sorted =
        order == LineOrder::Result ? *sortedLines(lines, {}, {}) : *sortedLines(lines, {}, {&key, 1});
    ContextPrinter printer(out, format, marks);
    for (const std::uint32_t i : sorted)
        printer.print(*search.outcome.rows, lines.row(i), lines.pieces(i));
    return qint64(sorted.size());
}

void printSpread(std::FILE *out, const std::vector<SpreadRow> &spread, OutputFormat format)
{
    for (const SpreadRow &row : spread) {
        // Text and TSV both give TSV lines. JSON gives the key, the records, the occurrences and
        // the records in the collection with that key.
        if (format != OutputFormat::Json) {
            write(out, spreadLine(TableFormat::Tsv, row));
            continue;
        }
        write(out, "{\"key\":" + jsonString(row.key) + ",\"records\":" + QByteArray::number(row.records) +
                       ",\"occurrences\":" + QByteArray::number(row.occurrences) +
                       ",\"collection\":" + QByteArray::number(row.collectionRecords) + "}\n");
    }
}

void printSimilar(std::FILE *out, const StoreTable &table, const std::vector<SimilarPassage> &found,
                  OutputFormat format)
{
    for (const SimilarPassage &p : found) {
        // The title and page come from the subject and htm columns of the matched row.
        const QByteArray title(table.subject.at(p.row).data(), qsizetype(table.subject.at(p.row).size()));
        const QByteArray page(table.htm.at(p.row).data(), qsizetype(table.htm.at(p.row).size()));
        const QByteArray length = QByteArray::number(qulonglong(p.length));
        QByteArray passage(p.passage.data(), qsizetype(p.passage.size()));
        if (format == OutputFormat::Json) {
            write(out, "{\"title\":" + jsonString(title) + ",\"page\":" + jsonString(page) +
                           ",\"length\":" + length + ",\"passage\":" + jsonString(passage) + "}\n");
        } else if (format == OutputFormat::Tsv) {
            write(out, tableLine(TableFormat::Tsv, {title, page, length, passage}));
        } else {
            // In text, CR, LF and TAB become blanks in the passage only, so each passage stays on
            // one line of four TAB-separated fields.
            for (char &c : passage)
                if (c == '\r' || c == '\n' || c == '\t')
                    c = ' ';
            write(out, title + '\t' + page + '\t' + length + '\t' + passage + '\n');
        }
    }
}

void printCollocates(std::FILE *out, const std::vector<Collocate> &collocates, OutputFormat format)
{
    for (const Collocate &collocate : collocates) {
        // Text uses the same TSV line.
        if (format != OutputFormat::Json) {
            write(out, collocateLine(TableFormat::Tsv, collocate));
            continue;
        }
        write(out, "{\"character\":" + jsonString(collocate.text()) + ",\"count\":" +
                       QByteArray::number(collocate.count) + ",\"score\":" + scoreText(collocate.score) + "}\n");
    }
}

void printCount(std::FILE *out, int records, qint64 occurrences, OutputFormat format)
{
    QByteArray text;
    if (format == OutputFormat::Json) {
        text = "{\"records\":" + QByteArray::number(records);
        // A negative occurrences count is left out: 12 records and 40 occurrences give "12\t40",
        // while 12 and -1 give just "12".
        if (occurrences >= 0)
            text += ",\"occurrences\":" + QByteArray::number(occurrences);
        text += '}';
    } else {
        text = QByteArray::number(records);
        if (occurrences >= 0)
            text += '\t' + QByteArray::number(occurrences);
    }
    text += '\n';
    write(out, text);
}

void printExplain(std::FILE *out, const QString &mode, const QString &sqlText, OutputFormat format)
{
    switch (format) {
    // Text writes both as they are, so a SQL text with line breaks spans several lines; TSV
    // escapes each onto one line.
    case OutputFormat::Text:
        printLine(out, mode);
        printLine(out, sqlText);
        break;
    case OutputFormat::Tsv:
        write(out, tsvField(mode.toUtf8()) + '\n' + tsvField(sqlText.toUtf8()) + '\n');
        break;
    case OutputFormat::Json:
        write(out, "{\"mode\":" + jsonString(mode.toUtf8()) + ",\"sql\":" + jsonString(sqlText.toUtf8()) + "}\n");
        break;
    }
}

} // namespace morvessa::querytool
