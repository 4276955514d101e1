#pragma once

#include "controls/LineBatch.h"
#include "engine/text/CodePage.h"

#include <QAbstractItemView>

#include <string_view>

class ListBoxModel;

// A list box of text lines given as bytes in the dialog's code page. Rows all have the
// same height, two pixels more than the font, so that underscores stay visible; the
// horizontal extent is the width the list can be scrolled across, as with a list box
// whose extent is set. Every row's place follows from its number (row × row height), so
// taking in lines costs the same whether the list holds ten or a million, and painting
// touches only the rows in sight. It scrolls by whole rows up and down, by pixels across.
class ListBox : public QAbstractItemView {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent = nullptr);

    void setCodePage(const veldrix::CodePage& codePage);

    int AddString(std::string_view line);
    void AddStrings(const veldrix::LineBatch& lines);
    void ResetContent();
    int GetCount() const;
    // The exact text of a row, for copying and screen readers.
    QString GetText(int index) const;
    // Rows of lines that come from outside (file names) are shown escaped: controls,
    // tabs included, bidi controls and invalid bytes written visibly (see
    // ListBoxModel::displayText), so that no line can draw as two, reverse itself or
    // hide a name. Off by default: then tabs expand to the list's tab stops.
    void setShowsEscaped(bool escaped);
    // What a row shows.
    QString GetDisplayText(int index) const;
    // Muted rows are drawn in the placeholder colour: lines that tell what would
    // happen, not what was done.
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    // Rows of lines that report a failure (LineBatch::failures) are drawn in a red that
    // reads well on the list's background, muted or not, and show why as their tooltip.
    bool isFailure(int index) const;
    QString failureReason(int index) const;
    QColor failureColor() const;
    void SetHorizontalExtent(int pixels);
    int GetHorizontalExtent() const { return m_horizontalExtent; }
    int rowHeight() const;
    // The first row in sight.
    int topRow() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

private:
    int rowWidth() const;
    int rowsInSight() const;  // whole rows only
    QRect rowRect(int row) const;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    // Ctrl+C copies the current row's exact text.
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;

    ListBoxModel* m_model;
    int m_horizontalExtent = 0;
    bool m_muted = false;
    bool m_escaped = false;
};
