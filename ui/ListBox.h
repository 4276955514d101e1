#pragma once

#include "CodePage.h"

#include <QListView>

#include <string>
#include <string_view>
#include <vector>

class ListBoxModel;

// A list box of text lines given as bytes in the dialog's code page. Rows all have the
// same height, two pixels more than the font, so that underscores stay visible; the
// horizontal extent is the width the list can be scrolled across, as with a list box
// whose extent is set.
class ListBox : public QListView {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent = nullptr);

    void setCodePage(const veldrix::CodePage& codePage);

    int AddString(std::string_view line);
    void AddStrings(const std::vector<std::string>& lines);
    void ResetContent();
    int GetCount() const;
    QString GetText(int index) const;
    void SetHorizontalExtent(int pixels);
    int GetHorizontalExtent() const { return m_horizontalExtent; }
    int rowHeight() const;

private:
    void updateItemSize();
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    ListBoxModel* m_model;
    int m_horizontalExtent = 0;
};
