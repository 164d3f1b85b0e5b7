/*
 * Keeps the tool's options in one table and looks entries up in it by long name, by letter or by
 * id. Each entry gives an id, its short letters, a long name, the name of its value (empty for a
 * switch) and its help text. The table is a function-local static, built on the first call to
 * options() and kept until the program ends, so the pointers that byName and byLetter hand out
 * stay valid. Each lookup is a linear scan that returns the first matching entry.
 */
#include "tools/query/optiontable.h"

namespace morvessa::querytool {

// Every option of the tool, declared once: the parser and the help text go through it.
const std::vector<Option> &options()
{
    // Holds one entry for each of the 23 values of Id. An empty first field means the option has
    // only its long form, and "Vv" gives version two letters, with V the one shown. No letter
    // appears in two entries, so the first match byLetter finds is the only one.
    static const std::vector<Option> table{
        {Id::Folder,
         {},
         QStringLiteral("folder"),
         QStringLiteral("DIR"),
         QStringLiteral("在資料夾 DIR 的資料集中檢索（預設為程式檔所在的資料夾）。")},
        {Id::Variants,
         {},
         QStringLiteral("variants"),
         {},
         QStringLiteral("簡體、繁體與異體字視為同一個字：「发热」也找到「發熱」，「脉」也找到「脈」；"
                        "一字對應多字時全部算在內，例如「后」也找到「後」。")},
        {Id::Within,
         {},
         QStringLiteral("within"),
         QStringLiteral("N"),
         QStringLiteral("每個詞都要有的查詢：只留每個詞各有一處落在同一段不超過 N 個字之內的資料"
                        "（從最早一處的第一個字算到最晚一處的最後一個字）；--context 只列出這些處。")},
        {Id::AtLeast,
         {},
         QStringLiteral("at-least"),
         QStringLiteral("K"),
         QStringLiteral("留下至少有 K 個不同查詢詞的資料，有的詞多的在前，同數的依日期由新到舊；"
                        "每行列出有幾個詞與缺哪些詞。")},
        {Id::IgnorePunctuation,
         {},
         QStringLiteral("ignore-punctuation"),
         {},
         QStringLiteral("詞的字之間可以夾著標點、空白或換行：「行路難行路難」也找到「行路難，行路難」。")},
        {Id::In,
         {},
         QStringLiteral("in"),
         QStringLiteral("PREFIX"),
         QStringLiteral("只留網頁名稱以 PREFIX 開頭的資料（照資料庫的寫法，含反斜線）："
                        "「poems\\12」也留下「poems\\120\\…」，「poems\\12\\」只留該資料夾。")},
        {Id::Since,
         {},
         QStringLiteral("since"),
         QStringLiteral("YEAR"),
         QStringLiteral("只留日期在 YEAR 年或以後的資料；沒有日期的資料不留。")},
        {Id::Until,
         {},
         QStringLiteral("until"),
         QStringLiteral("YEAR"),
         QStringLiteral("只留日期在 YEAR 年或以前的資料；沒有日期的資料不留。")},
        {Id::Count,
         QStringLiteral("c"),
         QStringLiteral("count"),
         {},
         QStringLiteral("只印找到的筆數（找不到時印 0）；與 --context 一起使用時，再印一個 TAB 與出現的處數。")},
        {Id::Context, QStringLiteral("C"), QStringLiteral("context"), QStringLiteral("N"),
         QStringLiteral("每筆結果中每個詞的每一處各印一行：標題、網頁名稱、位置（內容中前面的字數）"
                        "與前後各 N 個字；找到的字以紅色或【】標出（見 --color）。")},
        {Id::Sort,
         {},
         QStringLiteral("sort"),
         QStringLiteral("ORDER"),
         QStringLiteral("與 --context 一起使用：right 依找到的字之後的文字、left 依之前的文字（從找到的字往前讀）"
                        "排列各行，逐字依字碼比較；相同的行保持結果的順序。")},
        {Id::By,
         {},
         QStringLiteral("by"),
         QStringLiteral("KEY"),
         QStringLiteral("folder（網頁名稱最後一個「\\」之前的資料夾）或 year（日期的年份）："
                        "每個值印一行 TSV：值、找到的筆數、出現的處數（與 --context 找到的相同）、"
                        "資料集中有這個值的筆數；依值排列。")},
        {Id::Collocates,
         {},
         QStringLiteral("collocates"),
         QStringLiteral("N"),
         QStringLiteral("找到的字前後各 N 個字之內的字（標點、空白與控制字元不算，但佔位置），"
                        "每個字印一行 TSV：字、次數、對數似然比（log-likelihood，G²；"
                        "比偶然少見時為負）；依次數、再依字排列。")},
        {Id::Similar,
         {},
         QStringLiteral("similar"),
         QStringLiteral("N"),
         QStringLiteral("列出與第 N 筆結果（從 1 起算；沒有查詢時為全部資料的第 N 筆）共有一段文字的其他資料："
                        "兩邊都不分大小寫與全形半形、略去標點、空白與換行後，相同的一段至少 --min-length 個字。"
                        "依最長相同一段的字數由多到少，同數的依日期由新到舊；每筆印標題、網頁名稱、"
                        "那段的字數與那段在該筆中的原文。--variants 時同一組異體字算同一個字。")},
        {Id::MinLength,
         {},
         QStringLiteral("min-length"),
         QStringLiteral("L"),
         QStringLiteral("與 --similar 一起使用：相同的一段至少 L 個字（預設 8）。")},
        {Id::MaxCount, QStringLiteral("m"), QStringLiteral("max-count"), QStringLiteral("K"),
         QStringLiteral("最多 K 筆結果（依結果的順序），有沒有 --context 都一樣。")},
        {Id::MaxHits,
         {},
         QStringLiteral("max-hits"),
         QStringLiteral("K"),
         QStringLiteral("與 --context 一起使用：每筆結果最多印 K 行。")},
        {Id::Color,
         {},
         QStringLiteral("color"),
         QStringLiteral("WHEN"),
         QStringLiteral("auto（預設）、always 或 never：前後文中找到的字以紅色標出；"
                        "auto 只在 TERM 不是 dumb 的終端機上、且沒有設定 NO_COLOR 時上色；"
                        "不上色時放在【】之間。")},
        {Id::Page,
         {},
         QStringLiteral("page"),
         QStringLiteral("N"),
         QStringLiteral("另把第 N 筆（從 1 起算）的網頁標出關鍵詞後寫出，並列出其路徑。")},
        {Id::Format,
         {},
         QStringLiteral("format"),
         QStringLiteral("FORMAT"),
         QStringLiteral("輸出格式：text（預設，標題、定位字元、網頁名稱）、tsv（同樣兩欄，"
                        "定位字元、換行與反斜線以 \\t、\\n、\\r、\\\\ 表示）、json（每筆一行 JSON 物件）。")},
        {Id::Explain,
         {},
         QStringLiteral("explain"),
         {},
         QStringLiteral("只列出檢索模式與 SQL 敘述，不執行檢索。")},
        {Id::Help, QStringLiteral("h"), QStringLiteral("help"), {}, QStringLiteral("顯示這份說明後結束。")},
        {Id::Version, QStringLiteral("Vv"), QStringLiteral("version"), {}, QStringLiteral("顯示版本後結束。")},
    };
    return table;
}

// Compares the whole name exactly and case-sensitively, with no prefix matching. "max-count" finds
// MaxCount, while "max" or "Max-count" finds nothing and gets nullptr, which the caller must
// handle.
const Option *byName(QStringView name)
{
    for (const Option &option : options())
        if (option.name == name)
            return &option;
    return nullptr;
}

// Finds the letter anywhere in an entry's letters, case-sensitively. 'c' gives Count and 'C' gives
// Context, while both 'V' and 'v' give Version. A letter that no entry has, such as 'x', yields
// nullptr.
const Option *byLetter(QChar letter)
{
    for (const Option &option : options())
        if (option.shorts.contains(letter))
            return &option;
    return nullptr;
}

// Returns the long name without "--". Every Id appears in the table, so the empty string comes
// back only for a value outside the enum.
QString nameOf(Id id)
{
    for (const Option &option : options())
        if (option.id == id)
            return option.name;
    return {};
}

} // namespace morvessa::querytool
