/*
 * A one-column list view drawn by hand over a ListBoxModel. Rows have a fixed height, the vertical
 * scroll bar counts rows and the horizontal one counts pixels up to the extent set by
 * SetHorizontalExtent. rowHeight, topRow and rowRect turn a row into a viewport rectangle, and
 * visualRect, indexAt, setSelection, scrollTo and paintEvent all go through them, so they must
 * stay in step. Lines come in through AddString and AddStrings, and rowsInserted repaints only new
 * rows that are in sight. Failed lines are drawn in a red made readable against the base colour,
 * and text can be shown escaped or muted.
 */
#include "controls/ListBox.h"

#include "controls/AccessibleControls.h"
#include "controls/ListBoxModel.h"
#include "controls/ReadableColor.h"

#include <QAccessible>

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTextOption>

#include <algorithm>

ListBox::ListBox(QWidget* parent)
    : QAbstractItemView(parent)
    , m_model(new ListBoxModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Per item, the vertical scroll bar's value is the top row's index, which topRow and
    // scrollContentsBy rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    installAccessibleControls();
}

void ListBox::setCodePage(const veldrix::CodePage& codePage)
{
    m_model->setCodePage(codePage);
    // Rows already in sight are drawn again after the code page changes.
    viewport()->update();
}

int ListBox::AddString(std::string_view line) { return m_model->append(line); }

void ListBox::AddStrings(const veldrix::LineBatch& lines) { m_model->append(lines); }

void ListBox::ResetContent() { m_model->clear(); }

int ListBox::GetCount() const { return m_model->rowCount(); }

QString ListBox::GetText(int index) const { return m_model->text(index); }

QString ListBox::GetDisplayText(int index) const
{
    // Only painting uses the escaped form; GetText, which copying and screen readers use, gives
    // the plain text.
    return m_escaped ? m_model->displayText(index) : m_model->text(index);
}

void ListBox::setShowsEscaped(bool escaped)
{
    m_escaped = escaped;
    viewport()->update();
}

void ListBox::setMuted(bool muted)
{
    m_muted = muted;
    viewport()->update();
}

bool ListBox::isFailure(int index) const { return m_model->isFailure(index); }

QString ListBox::failureReason(int index) const { return m_model->failureReason(index); }

// The same red paintEvent uses, though here it is measured against the default colour group's
// base.
QColor ListBox::failureColor() const { return readableColor(QColor(Qt::red), palette().color(QPalette::Base)); }

void ListBox::SetHorizontalExtent(int pixels)
{
    m_horizontalExtent = pixels;
    // The scroll range must follow the new extent before the rows are drawn again.
    updateGeometries();
    viewport()->update();
}

// For example, a font 16 pixels high gives rows 18 pixels high.
int ListBox::rowHeight() const { return QFontMetrics(font()).height() + 2; }

int ListBox::topRow() const { return verticalScrollBar()->value(); }

// Rows are as wide as the extent, or as the list when that is wider, so a selected row
// is highlighted across the whole list.
int ListBox::rowWidth() const { return std::max(m_horizontalExtent, viewport()->width()); }

// Only whole rows count, and never fewer than one: a 100-pixel viewport with 18-pixel rows holds
// 5.
int ListBox::rowsInSight() const { return std::max(1, viewport()->height() / rowHeight()); }

QRect ListBox::rowRect(int row) const
{
    // Rows start at minus the horizontal offset, so scrolling right slides them left; y is
    // measured from the top row.
    return QRect(-horizontalOffset(), (row - topRow()) * rowHeight(), rowWidth(), rowHeight());
}

QRect ListBox::visualRect(const QModelIndex& index) const
{
    // An index from another model has no place in this view.
    if (!index.isValid() || index.model() != m_model)
        return {};
    return rowRect(index.row());
}

QModelIndex ListBox::indexAt(const QPoint& point) const
{
    if (point.y() < 0 || point.x() + horizontalOffset() >= rowWidth())
        return {};
    // With top row 10 and 18-pixel rows, y = 40 falls in row 10 + 2 = 12.
    const int row = topRow() + point.y() / rowHeight();
    return row < GetCount() ? m_model->index(row) : QModelIndex();
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row(), top = topRow(), rows = rowsInSight();
    int newTop = top;
    switch (hint) {
    case EnsureVisible:
        // With top 10 and 5 rows in sight, row 17 gives a new top of 13, making it the last row in
        // sight.
        if (row < top)
            newTop = row;
        else if (row >= top + rows)
            newTop = row - rows + 1;
        break;
    case PositionAtTop:
        newTop = row;
        break;
    case PositionAtBottom:
        newTop = row - rows + 1;
        break;
    case PositionAtCenter:
        newTop = row - rows / 2;
        break;
    }
    verticalScrollBar()->setValue(newTop);  // the scroll bar keeps it in range
}

// As a one-column list box: left and right go up and down as the arrow keys do.
QModelIndex ListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = GetCount();
    // An empty list has nowhere to move to.
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0);
    // A page is one row less than what is in sight, so one row stays in view; 5 rows in sight page
    // by 4.
    const int row = current.row(), page = std::max(1, rowsInSight() - 1);
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MoveLeft:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveRight:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - page;
        break;
    case MovePageDown:
        next = row + page;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = count - 1;
        break;
    }
    // Row 2 paged up by 4 gives -2, which is clamped to row 0.
    return m_model->index(std::clamp(next, 0, count - 1));
}

int ListBox::horizontalOffset() const { return horizontalScrollBar()->value(); }

// The vertical offset in pixels comes from the top row, since the scroll bar counts rows.
int ListBox::verticalOffset() const { return topRow() * rowHeight(); }

bool ListBox::isIndexHidden(const QModelIndex&) const { return false; }

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect rows = rect.normalized();
    const int count = GetCount(), height = rowHeight();
    // Floor division, so a point just above the list is above the top row.
    const auto rowAt = [&](int y) { return topRow() + (y >= 0 ? y / height : (y - height + 1) / height); };
    // With 18-pixel rows, y = -1 gives (-1 - 17) / 18 = -1, one row above the top; max and min
    // then keep both ends inside the list.
    const int first = std::max(0, rowAt(rows.top())), last = std::min(count - 1, rowAt(rows.bottom()));
    QItemSelection selection;
    // A rectangle outside the rows' horizontal span selects nothing, but the empty selection is
    // still passed on, so a clearing command still clears.
    if (first <= last && rows.left() + horizontalOffset() < rowWidth() && rows.right() >= -horizontalOffset())
        selection.select(m_model->index(first), m_model->index(last));
    selectionModel()->select(selection, command);
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect sight = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        // A range covers every row from its first to its last row, clipped to what is in sight.
        const QRect rows = rowRect(range.top()).united(rowRect(range.bottom()));
        region += rows.intersected(sight);
    }
    return region;
}

void ListBox::updateGeometries()
{
    const int rows = rowsInSight();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(rows);
    // 20 lines with 5 in sight scroll from 0 to 15, so the last page is full.
    verticalScrollBar()->setRange(0, std::max(0, GetCount() - rows));
    const int width = viewport()->width();
    // One horizontal step is one average character wide.
    horizontalScrollBar()->setSingleStep(std::max(1, QFontMetrics(font()).averageCharWidth()));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setRange(0, std::max(0, m_horizontalExtent - width));
    QAbstractItemView::updateGeometries();
}

// Taking in lines only moves the scroll bar's end and repaints the new rows in sight.
void ListBox::rowsInserted(const QModelIndex& parent, int first, int last)
{
    QAbstractItemView::rowsInserted(parent, first, last);
    // The list is flat, so rows inserted under a parent index are not its own.
    if (parent.isValid())
        return;
    updateGeometries();
    const int top = topRow();
    // The repaint happens only where the new rows overlap the rows in sight: with top 0 and 5 in
    // sight, appending rows 100 to 120 paints nothing.
    if (last >= top && first <= top + rowsInSight())
        viewport()->update(QRect(rowRect(std::max(first, top)).topLeft(), rowRect(last).bottomRight())
                               .intersected(viewport()->rect()));
}

// The vertical scroll bar counts rows; the viewport moves by pixels.
void ListBox::scrollContentsBy(int dx, int dy) { QAbstractItemView::scrollContentsBy(dx, dy * rowHeight()); }

void ListBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int count = GetCount(), height = rowHeight(), top = topRow();
    const QRect dirty = event->rect();
    // A dirty rectangle starting at y = 36 with 18-pixel rows and top row 10 starts at row 12.
    const int first = top + std::max(0, dirty.top()) / height;
    const int last = std::min(count - 1, top + std::max(0, dirty.bottom()) / height);
    // An area below the last row holds no rows to paint.
    if (first > last)
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The colour group used for every palette lookup below follows the enabled and active states.
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const QModelIndex current = currentIndex();
    // Text stays one pixel inside the focus frame's margin.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // Tab stops every 32 dialog units, the width of eight average characters.
    const QFontMetrics metrics(font());
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::NoWrap);
    // If the 52 letters are 364 pixels wide, the average character is (14 + 1) / 2 = 7 pixels, so
    // tab stops fall every 56 pixels.
    textOption.setTabStopDistance(
        8 * ((metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
              1) / 2));
    // It is worked out once per paint, against the base colour of the group in use.
    const QColor failure = readableColor(QColor(Qt::red), option.palette.color(group, QPalette::Base));

    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = rowRect(row);
        option.index = index;
        // The option is reused from row to row, so its state is rebuilt each time.
        option.state = QStyle::State_None;
        if (isEnabled())
            option.state |= QStyle::State_Enabled;
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        const bool selected = selectionModel()->isSelected(index);
        if (selected)
            option.state |= QStyle::State_Selected;
        const bool focused = hasFocus() && index == current;
        if (focused)
            option.state |= QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, this);

        // Selection wins over failure, so a selected failed row reads like any selected row; a
        // muted list draws ordinary rows in the placeholder colour.
        if (selected)
            painter.setPen(option.palette.color(group, QPalette::HighlightedText));
        else if (m_model->isFailure(row))
            painter.setPen(failure);
        else
            painter.setPen(option.palette.color(group, m_muted ? QPalette::PlaceholderText : QPalette::Text));
        painter.drawText(QRectF(option.rect.adjusted(margin, 0, -margin, 0)), GetDisplayText(row), textOption);

        if (focused) {
            QStyleOptionFocusRect focus;
            // The focus frame takes the row's rectangle and palette from the item option.
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // Copying puts the current row's plain text on the clipboard, not its escaped form; with no
    // current row the key goes on to the base class.
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(GetText(currentIndex().row()));
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

// A screen reader follows the focus from row to row.
void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // The child number is the row, which matches the row numbering of the list's accessible
    // interface.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void ListBox::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    // A new font changes the row height, so the scroll ranges and steps must be worked out again.
    if (event->type() == QEvent::FontChange) {
        updateGeometries();
        viewport()->update();
    }
}
