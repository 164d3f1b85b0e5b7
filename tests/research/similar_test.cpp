// Similar passages on records small enough to check by eye, with the content held as
// written and held folded (the passage is shown as written either way).
#include "research/similar.h"
#include "store/storetable.h"
#include "store/writtenform.h"
#include "testdata.h"
#include "text/textfold.h"
#include "text/variants.h"

#include <gtest/gtest.h>

using namespace morvessa;

namespace {

struct Record {
    const char *text;
    double date; // 0: none
};

std::shared_ptr<const StoreTable> tableOf(const std::vector<Record> &records, bool folded)
{
    StoreTableBuilder b;
    b.contentFolded = folded;
    for (const Record &r : records) {
        b.subject.append("t", false);
        b.htm.append("h", false);
        const std::string written = r.text;
        const std::string content = folded ? foldUtf8(written) : written;
        b.content.append(content, false);
        std::string differences;
        if (folded)
            appendDifferences(differences, content, written);
        b.written.append(differences, false);
        b.addDate(r.date, r.date == 0);
    }
    return std::move(b).finish();
}

// "row:length:passage" for each record found.
std::vector<std::string> found(const std::vector<Record> &records, std::uint32_t source, int length, bool folded,
                               const VariantTable *variants = nullptr)
{
    std::vector<std::string> out;
    for (const SimilarPassage &p : similarPassages(*tableOf(records, folded), source, length, variants))
        out.push_back(std::to_string(p.row) + ":" + std::to_string(p.length) + ":" + p.passage);
    return out;
}

} // namespace

TEST(SimilarPassages, SharedStretchesWhateverThePunctuationAndWidth)
{
    const std::vector<Record> records = {
        {"桂枝三兩，芍藥三兩，甘草二兩，生薑三兩。", 2},
        {"方：桂枝三兩芍藥三兩。甘草二兩炙", 5},           // split otherwise: all twelve shared
        {"麻黃三兩桂枝二兩杏仁七十個", 4},                 // nothing of eight
        {"生薑三兩", 9},                                   // shorter than the length asked
        {"ＡＢＣ甘草二兩，生薑三兩ＤＥＦ", 3},             // the source's end, amid full-width letters
        {"桂枝三兩，芍藥三兩。又云：甘草二兩生薑三兩", 0}, // two passages: the longer counts
    };
    for (const bool folded : {false, true}) {
        EXPECT_EQ(found(records, 0, 8, folded),
                  (std::vector<std::string>{"1:12:桂枝三兩芍藥三兩。甘草二兩", "4:8:甘草二兩，生薑三兩",
                                            "5:8:桂枝三兩，芍藥三兩"}))
            << folded;
    }
}

TEST(SimilarPassages, TheLengthAskedIsTheShortestFound)
{
    const std::vector<Record> records = {
        {"一二三四五六七八九十", 1}, {"三四五六七八", 2}, {"甲乙一二三四五丙", 3}};
    EXPECT_EQ(found(records, 0, 6, false), (std::vector<std::string>{"1:6:三四五六七八"}));
    EXPECT_EQ(found(records, 0, 5, false), (std::vector<std::string>{"1:6:三四五六七八", "2:5:一二三四五"}));
    EXPECT_EQ(found(records, 0, 7, false), std::vector<std::string>{});
    // The very start and the very end of both texts.
    EXPECT_EQ(found(records, 1, 6, false), (std::vector<std::string>{"0:6:三四五六七八"}));
}

TEST(SimilarPassages, EqualLengthsNewestFirstThenInFileOrder)
{
    const std::vector<Record> records = {{"千金要方卷第一", 1},
                                         {"千金要方卷第一", 3},
                                         {"千金要方卷第一", 0},
                                         {"千金要方卷第一", 3},
                                         {"千金要方卷第一", 7}};
    EXPECT_EQ(found(records, 0, 4, true), (std::vector<std::string>{"4:7:千金要方卷第一", "1:7:千金要方卷第一",
                                                                    "3:7:千金要方卷第一", "2:7:千金要方卷第一"}));
}

// Most records are passed over without being compared; none that shares a passage may be:
// whatever stands between or around its characters, however wide they are written.
TEST(SimilarPassages, NoRecordSharingAPassageIsPassedOver)
{
    const auto variants = test::valueOf(variantTable());
    struct Case {
        const char *source, *other;
        const char *passage; // as the other record writes it; null: none shared
        bool variants = false;
    };
    const Case cases[] = {
        {"一二三四五六", "一，二。三、四；五：六！", "一，二。三、四；五：六"},
        {"一二三四五六", "一\r\n二\t三　四 五「六」", "一\r\n二\t三　四 五「六"},
        {"ABC一二三", "ａｂｃ一二三", "ａｂｃ一二三"},
        {"ＡＢＣ一二三", "xyz. abc一二三", "abc一二三"},
        {"αβγ，δεζ", "ωαβγ δεζω", "αβγ δεζ"},
        {"abcdef", "abcdefxxxxxxxxxxxx", "abcdef"},
        {"一𠀀二𠮷三四", "甲一𠀀二𠮷三四乙", "一𠀀二𠮷三四"},
        {"發熱惡寒頭痛", "发热恶寒头痛", "发热恶寒头痛", true},
        {"發熱惡寒頭痛", "发热恶寒头痛", nullptr},
        {"一二三四五六", "一二三四五七", nullptr},
        {"一二三四五六", "一二三四五", nullptr},
        {"一二三四五六", "一二三\xFF四五六", nullptr},
        {"一二三\xFF四五", "x\xBF\xBF一二三\xFF四五", "一二三\xFF四五"},
        {"一二三\xFF四五", "一二三\xFF四五xxxxxxxxxxxx", "一二三\xFF四五"},
    };
    // Led by bytes of one, two and three bytes a character, so that the characters looked at
    // first fall at every place of the passage.
    const char *leads[] = {"", "a", "ab", "abc", "ábc", "甲", "甲a", "甲乙丙丁戊己庚", "，，，，，，"};
    for (const Case &c : cases)
        for (const char *lead : leads)
            for (const bool folded : {false, true}) {
                const std::string other = std::string(lead) + c.other;
                const std::vector<Record> records = {{c.source, 1}, {other.c_str(), 2}};
                const std::vector<std::string> want =
                    c.passage ? std::vector<std::string>{"1:6:" + std::string(c.passage)}
                              : std::vector<std::string>{};
                EXPECT_EQ(found(records, 0, 6, folded, c.variants ? variants.get() : nullptr), want)
                    << c.other << " after " << lead << (folded ? ", folded" : "");
            }
}
