#include "controls/EditWidthValidator.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace {
// QLineEdit keeps this much space on each side of its text, plus one pixel for the cursor.
constexpr int kTextMargin = 2;
}

EditWidthValidator::EditWidthValidator(QLineEdit* edit)
    : QValidator(edit)
    , m_edit(edit)
{
}

QValidator::State EditWidthValidator::validate(QString& input, int& /*pos*/) const
{
    const QMargins margins = m_edit->textMargins();
    const int room = m_edit->contentsRect().width() - margins.left() - margins.right() - 2 * kTextMargin - 1;
    return QFontMetrics(m_edit->font()).horizontalAdvance(input) <= room ? Acceptable : Invalid;
}
