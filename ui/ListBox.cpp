/*
 * Implements ListBox as a QListView over a ListBoxModel it owns, which holds the lines and the
 * code page, while the view only keeps the item size right. Every row gets one size, recomputed
 * whenever the font, the horizontal extent or the viewport width changes.
 */
#include "ListBox.h"

#include "ListBoxModel.h"

#include <QEvent>
#include <QFontMetrics>

ListBox::ListBox(QWidget* parent)
    : QListView(parent)
    , m_model(new ListBoxModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    // Without eliding, text wider than the list is reached by scrolling rather than cut.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    updateItemSize();
}

void ListBox::setCodePage(const veldrix::CodePage& codePage)
{
    m_model->setCodePage(codePage);
    // The stored bytes stay as they are; repainting shows them decoded with the new code page.
    viewport()->update();
}

int ListBox::AddString(std::string_view line) { return m_model->append(line); }

void ListBox::AddStrings(const std::vector<std::string>& lines) { m_model->append(lines); }

void ListBox::ResetContent() { m_model->clear(); }

int ListBox::GetCount() const { return m_model->rowCount(); }

QString ListBox::GetText(int index) const { return m_model->text(index); }

void ListBox::SetHorizontalExtent(int pixels)
{
    m_horizontalExtent = pixels;
    updateItemSize();
}

int ListBox::rowHeight() const { return QFontMetrics(font()).height() + 2; }

// Rows are as wide as the extent, or as the list when that is wider, so a selected row
// is highlighted across the whole list.
void ListBox::updateItemSize()
{
    // E.g. an extent of 300 with a viewport of 200 gives rows 300 wide, and an extent of 0 gives
    // the viewport's width.
    m_model->setItemSize(QSize(std::max(m_horizontalExtent, viewport()->width()), rowHeight()));
    // The layout is redone later, so several changes in a row cost one layout.
    scheduleDelayedItemsLayout();
}

void ListBox::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateItemSize();
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateItemSize();
}
