#pragma once
// The research window's row of search options: terms near each other, some of the terms,
// punctuation passed over, a folder and a span of years; what the terminal tool's
// --within, --at-least, --ignore-punctuation, --in, --since and --until ask for.
#include "research/researchoptions.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace morvessa {

class ResearchOptionsBar : public QWidget {
    Q_OBJECT
public:
    explicit ResearchOptionsBar(QWidget *parent = nullptr);
    ResearchOptions options() const;

private:
    QSpinBox *m_within, *m_atLeast, *m_since, *m_until;
    QCheckBox *m_punctuation;
    QLineEdit *m_prefix;
};

} // namespace morvessa
