#pragma once

#include <QComboBox>

// A drop-down combo box as the dialog templates describe it: an edit field with a list
// that only the program adds to (typing and Enter add nothing), optionally kept sorted,
// optionally with an edit that does not scroll, so that what is typed must fit the box.
class ComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);

    void setSorted(bool sorted) { m_sorted = sorted; }
    void setTextMustFit(bool mustFit);

    // Adds an item at its sorted place, or at the end of an unsorted list, also when the
    // list already holds it. The edit text is left as it is. Returns the item's index.
    int AddString(const QString& text);
    int GetCount() const { return count(); }
    QString GetLBText(int index) const { return itemText(index); }

private:
    bool m_sorted = false;
};
