/*
 * Keeps every line in one byte string with a vector of each line's end offset, so a row is a slice
 * of that string and no string is held per line. A row is converted to UTF-16 through the code
 * page only when its text is asked for. The row count is the number of ends.
 */
#include "ListBoxModel.h"

ListBoxModel::ListBoxModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ListBoxModel::append(std::string_view line)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_bytes.append(line);
    // m_ends[i] is one past row i's last byte; row i begins at m_ends[i - 1], or at 0 for the
    // first row.
    m_ends.push_back(m_bytes.size());
    endInsertRows();
    return row;
}

// ends are taken as ascending offsets into bytes, and bytes past ends.back() are dropped; e.g.
// bytes abcd with ends {1, 3} appended at base 10 add rows a and bc, ending at 11 and 13.
void ListBoxModel::append(std::string_view bytes, const std::vector<std::size_t>& ends)
{
    // Returning here keeps beginInsertRows from being given a last row before its first.
    if (ends.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(ends.size()) - 1);
    const std::size_t base = m_bytes.size();
    m_bytes.append(bytes.substr(0, ends.back()));
    for (const std::size_t end : ends)
        m_ends.push_back(base + end);
    endInsertRows();
}

void ListBoxModel::append(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    for (const std::string& line : lines) {
        m_bytes.append(line);
        m_ends.push_back(m_bytes.size());
    }
    endInsertRows();
}

void ListBoxModel::clear()
{
    beginResetModel();
    // Give the memory back: the previous walk may have been a large one.
    std::string().swap(m_bytes);
    // Swapping with empty containers gives back their capacity, which clear() need not do.
    std::vector<std::size_t>().swap(m_ends);
    endResetModel();
}

std::string_view ListBoxModel::bytes(int row) const
{
    // Row 0 starts at offset 0, and an empty line has equal begin and end; the row is not checked
    // here, so callers keep it in range, as text() does.
    const std::size_t begin = row == 0 ? 0 : m_ends[static_cast<std::size_t>(row) - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[static_cast<std::size_t>(row)] - begin);
}

QString ListBoxModel::text(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const std::u16string utf16 = m_codePage.toUtf16(bytes(row));
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_ends.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row());
    default:
        return {};
    }
}
