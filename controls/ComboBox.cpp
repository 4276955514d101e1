#include "controls/ComboBox.h"

#include "controls/AccessibleControls.h"
#include "controls/EditWidthValidator.h"
#include "controls/MessageBeep.h"

#include <QLineEdit>

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    // A key or a paste the edit refuses (it does not fit) is refused audibly.
    connect(lineEdit(), &QLineEdit::inputRejected, this, [] { MessageBeep(); });
    installAccessibleControls();
}

void ComboBox::setTextMustFit(bool mustFit)
{
    lineEdit()->setValidator(mustFit ? new EditWidthValidator(lineEdit()) : nullptr);
}

int ComboBox::AddString(const QString& text)
{
    int index = count();
    if (m_sorted) {
        // A sorted list orders its items without regard to case; an equal item goes after.
        index = 0;
        while (index < count() && QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    // Adding the first item would make it current and overwrite the edit text.
    const QString editText = currentText();
    const int cursor = lineEdit()->cursorPosition();
    const int current = currentIndex();
    const QSignalBlocker blocker(this);
    insertItem(index, text);
    setCurrentIndex(current < 0 ? -1 : current + (current >= index ? 1 : 0));
    setEditText(editText);
    lineEdit()->setCursorPosition(cursor);
    return index;
}
