/*
 * Supplies the page the main window's browser pane shows, through setHtml, when the collection
 * folder has no Help.htm.
 */
#include "ui/helppage.h"

namespace morvessa {

// The page declares UTF-8 itself, so the pane's Big5 default for pages without a character set
// does not apply to it.
QString builtInHelpPage()
{
    // Esc, F7, Enter, Up and Down here act as Form_KeyDown handles them.
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>使用說明</title></head>"
        "<body style=\"font-family: 'PMingLiU', serif; margin: 1.5em; line-height: 1.6\">"
        "<h2>使用說明</h2>"
        "<p>這個資料集資料夾中沒有 Help.htm，以下是程式內建的簡短說明。</p>"
        "<h3>查詢</h3><ul>"
        "<li>在左上方的查詢框輸入關鍵字，按 Enter 或「搜尋」：<b>發熱 頭痛</b> 列出同時含有每個詞的資料。</li>"
        "<li><b>-發熱 頭痛</b> 與上面相同；<b>+汗出 咳嗽</b> 列出含有任一個詞的資料。</li>"
        "<li>查詢框空白時按 Enter，列出全部資料（新的在前）。</li>"
        "<li>萬用字元：<b>%</b> 任意多個字，<b>_</b> 一個字，<b>[甲乙]</b> 其中一個字。</li>"
        "</ul><h3>按鍵</h3><ul>"
        "<li>上、下鍵逐筆瀏覽，右邊顯示該筆資料，關鍵字以紅色標出。</li>"
        "<li>Esc 回到查詢框；F7 列印目前這筆的標題。</li>"
        "<li>Ctrl+F 在頁面中尋找；F3、Shift+F3 跳到下一個、上一個紅字；Ctrl+= 、Ctrl+- 、Ctrl+0 "
        "放大、縮小、原始大小。</li>"
        "</ul><p>查詢框的下拉清單中，「條件存取」開啟檢索條件檔視窗，「條件清除」清除查詢紀錄。</p>"
        "</body></html>");
}

} // namespace morvessa
