/*
 * Keeps the advanced window's table in one packed PreviewRows store, with a count per state and a
 * hash index from old name to row that is built only when needed. A preview fills it through
 * append. A run or an undo then calls update, whose rows are matched to stored ones by old name:
 * first at a cursor that follows the walk's order, then through the index. data turns the stored
 * bytes into text through the code page and colours rows by state.
 */
#include "app/PreviewModel.h"

#include "app/FailureReason.h"
#include "controls/ReadableColor.h"
#include "engine/text/DisplayText.h"

#include <QGuiApplication>
#include <QPalette>

#include <cerrno>
#include <functional>
#include <string_view>

using namespace veldrix;
using State = PreviewRows::State;

PreviewModel::PreviewModel(const CodePage& codePage, QObject* parent)
    : QAbstractTableModel(parent)
    , m_codePage(codePage)
{
}

// Resets the rows, the per-state counts, the cursor and the name index, so the next update
// searches from row 0 and rebuilds the index on demand.
void PreviewModel::clear()
{
    beginResetModel();
    m_rows.clear();
    for (std::size_t& n : m_counts)
        n = 0;
    m_cursor = 0;
    m_byName.clear();
    endResetModel();
}

void PreviewModel::append(const PreviewRows& rows)
{
    if (rows.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.rows.reserve(m_rows.rows.size() + rows.size());
    // The incoming rows point into their own text, so each offset is shifted by the length already
    // stored; e.g. with 40 bytes held, a row at 0 moves to 40.
    const std::uint64_t shift = m_rows.text.size();
    m_rows.text.append(rows.text);
    for (PreviewRows::Row row : rows.rows) {
        row.at += shift;
        m_rows.rows.push_back(row);
        count(row.state, true);
        // The index is kept up to date only after find has built it; while it is empty, it is
        // built from all rows on first need.
        if (!m_byName.empty())
            m_byName.emplace(std::hash<std::string_view>{}(m_rows.oldName(row)), m_rows.rows.size() - 1);
    }
    endInsertRows();
}

std::size_t PreviewModel::find(std::string_view oldName)
{
    const std::size_t end = m_rows.size();
    // Fast path: when the run visits entries in the preview's order, each row is found at the
    // cursor, and the cursor moves one on.
    if (m_cursor < end && m_rows.oldName(m_rows.rows[m_cursor]) == oldName)
        return m_cursor++;
    if (m_byName.empty())
        for (std::uint32_t at = 0; at < end; ++at)  // rows of a tree that changed since its preview
            m_byName.emplace(std::hash<std::string_view>{}(m_rows.oldName(m_rows.rows[at])), at);
    // The index keys on hashes, so rows that share a hash are compared by name. A name found in no
    // row returns size(), which update treats as a new entry.
    const auto [first, last] = m_byName.equal_range(std::hash<std::string_view>{}(oldName));
    for (auto it = first; it != last; ++it)
        if (m_rows.oldName(m_rows.rows[it->second]) == oldName) {
            m_cursor = it->second + 1;
            return it->second;
        }
    return end;
}

void PreviewModel::update(const PreviewRows& rows)
{
    PreviewRows added;
    int low = rowCount(), high = -1;
    for (const PreviewRows::Row& row : rows.rows) {
        const std::size_t at = find(rows.oldName(row));
        if (at == m_rows.size()) {
            added.add(row.state, rows.oldName(row), rows.newName(row), rows.other(row), row.error);
            continue;
        }
        PreviewRows::Row& mine = m_rows.rows[at];
        // The row moves from its old state's count to the new one's, so count() keeps matching the
        // rows in each state.
        count(mine.state, false);
        count(row.state, true);
        // The new name may differ from the preview's: the names are kept anew.
        if (rows.newName(row) != m_rows.newName(mine) || rows.other(row) != m_rows.other(mine)) {
            // A row's fields point at its old, new and other names laid end to end, so all three
            // are appended afresh and the row is repointed; the earlier bytes stay in text,
            // unused.
            const std::uint64_t from = m_rows.text.size();
            m_rows.text.append(rows.oldName(row)).append(rows.newName(row)).append(rows.other(row));
            mine.at = from;
            mine.newLength = row.newLength;
            mine.otherLength = row.otherLength;
        }
        mine.state = row.state;
        mine.error = row.error;
        low = std::min(low, static_cast<int>(at));
        high = std::max(high, static_cast<int>(at));
    }
    // One signal covers the span from the lowest to the highest updated row, with the rows in
    // between included.
    if (high >= 0)
        emit dataChanged(index(low, 0), index(high, ColumnCount - 1));
    // Rows with no match go after all others, and the cursor keeps the place where the search
    // stopped.
    if (!added.empty()) {
        const std::size_t cursor = m_cursor;
        append(added);
        m_cursor = cursor;
    }
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString PreviewModel::shown(std::string_view bytes) const
{
    const std::u16string text = m_codePage.toUtf16(displayText(m_codePage, bytes));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString PreviewModel::statusText(int row) const
{
    const PreviewRows::Row& r = m_rows.rows[static_cast<std::size_t>(row)];
    const auto reason = [&] {
        // A clash with a named entry reports that name; otherwise the errno's reason is used.
        if (r.otherLength > 0)
            return QString::fromUtf8("与 %1 同名").arg(shown(m_rows.other(r)));
        return failureReason(r.error);
    };
    switch (r.state) {
    case State::Renames:
        return QString::fromUtf8("将改名");
    case State::Stays:
        return QString::fromUtf8("名称不变");
    case State::Clash:
        return QString::fromUtf8("冲突:") + reason();
    case State::HeldBack:
        return QString::fromUtf8("不改名:同一目录中有冲突");
    case State::Done:
        return QString::fromUtf8("已改名");
    case State::Failed:
        return QString::fromUtf8("错误:") + reason();
    }
    return {};
}

QString PreviewModel::firstClash() const
{
    // The scan runs in row order, so the tooltip names the earliest clash of the walk.
    for (std::size_t at = 0; at < m_rows.size(); ++at)
        if (m_rows.rows[at].state == State::Clash)
            return shown(m_rows.oldName(m_rows.rows[at])) + QStringLiteral(" ") + statusText(static_cast<int>(at));
    return {};
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PreviewRows::Row& row = m_rows.rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell's text, so names too long for the column can still be read.
    case Qt::ToolTipRole:
        switch (index.column()) {
        case OldName:
            return shown(m_rows.oldName(row));
        case NewName:
            return shown(m_rows.newName(row));
        default:
            return statusText(index.row());
        }
    case Qt::ForegroundRole: {
        // Red that reads on whatever background the palette gives.
        const QPalette palette = QGuiApplication::palette();
        // Clashes and failures get a dark red adjusted against the base colour. Held-back and
        // unchanged rows take the placeholder colour, and other rows the default.
        if (row.state == State::Clash || row.state == State::Failed)
            return readableColor(QColor(0xC0, 0, 0), palette.color(QPalette::Base));
        if (row.state == State::HeldBack || row.state == State::Stays)
            return palette.color(QPalette::PlaceholderText);
        return {};
    }
    default:
        return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case OldName:
        return QString::fromUtf8("原名称");
    case NewName:
        return QString::fromUtf8("新名称");
    case Status:
        return QString::fromUtf8("状态");
    default:
        return {};
    }
}
