/*
 * Builds the research window's row of option widgets and turns their current values into a
 * ResearchOptions. Each number box starts at its lowest value, which it shows as its "off" text;
 * that value means the option is not asked for. options() reads every widget at the moment it is
 * called, and the bar keeps no state beyond its widget pointers.
 */
#include "ui/research/optionsbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace morvessa {

namespace {

// A number box whose lowest value means "not asked".
QSpinBox *numberBox(QWidget *parent, int from, int to, const QString &off, const QString &prefix,
                    const QString &suffix, const QString &name)
{
    // Qt shows the special value text in place of the minimum, so the lowest value of the range
    // displays as the "off" label rather than as a number.
    auto *box = new QSpinBox(parent);
    box->setRange(from, to);
    // Starting at the minimum leaves the option off until the user raises it.
    box->setValue(from);
    box->setSpecialValueText(off);
    box->setPrefix(prefix);
    box->setSuffix(suffix);
    box->setAccessibleName(name);
    return box;
}

} // namespace

ResearchOptionsBar::ResearchOptionsBar(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_within = numberBox(this, 0, 100000, QStringLiteral("詞距不限"), QStringLiteral("詞距 "),
                         QStringLiteral(" 字內"), QStringLiteral("每個詞落在多少字之內"));
    m_within->setToolTip(QStringLiteral("每個詞都要有的查詢：只留每個詞各有一處落在同一段這麼多字之內的資料"));
    m_atLeast = numberBox(this, 0, 100, QStringLiteral("詞數不限"), QStringLiteral("至少 "),
                          QStringLiteral(" 個詞"), QStringLiteral("至少有幾個不同的詞"));
    m_atLeast->setToolTip(QStringLiteral("留下至少有這麼多個不同查詢詞的資料，有的詞多的在前"));
    m_punctuation = new QCheckBox(QStringLiteral("略過標點"), this);
    m_punctuation->setToolTip(
        QStringLiteral("詞的字之間可以夾著標點、空白或換行：「行路難行路難」也找到「行路難，行路難」"));
    m_prefix = new QLineEdit(this);
    m_prefix->setPlaceholderText(QStringLiteral("網頁名稱開頭，例如 fang\\"));
    m_prefix->setAccessibleName(QStringLiteral("只查網頁名稱以此開頭的資料"));
    m_since = numberBox(this, 0, 9999, QStringLiteral("年份不限"), QStringLiteral("從 "), QStringLiteral(" 年"),
                        QStringLiteral("從哪一年起"));
    m_until = numberBox(this, 0, 9999, QStringLiteral("年份不限"), QStringLiteral("到 "), QStringLiteral(" 年"),
                        QStringLiteral("到哪一年為止"));
    row->addWidget(m_within);
    row->addWidget(m_atLeast);
    row->addWidget(m_punctuation);
    row->addWidget(new QLabel(QStringLiteral("範圍："), this));
    // The stretch factor of 1 gives the prefix field whatever width the other widgets leave.
    row->addWidget(m_prefix, 1);
    row->addWidget(m_since);
    row->addWidget(m_until);
}

// within and atLeast pass through as raw numbers, with 0 meaning not asked. The years are set only
// when above 0, so year 0 cannot be asked for. For example, since 1900 and until 0 sets only
// scope.since.
ResearchOptions ResearchOptionsBar::options() const
{
    ResearchOptions o;
    o.within = m_within->value();
    o.atLeast = m_atLeast->value();
    o.ignorePunctuation = m_punctuation->isChecked();
    o.scope.prefix = m_prefix->text();
    if (m_since->value() > 0)
        o.scope.since = m_since->value();
    if (m_until->value() > 0)
        o.scope.until = m_until->value();
    return o;
}

} // namespace morvessa
