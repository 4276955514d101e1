/*
 * Stores each appended line as raw bytes packed into large blocks, with m_ends holding the running
 * end offset of every line. A row's bytes are found from its neighbouring end offsets plus a
 * binary search over block starts, and are converted through the code page only when text,
 * displayText or data asks. Failure reasons are kept beside the rows with their list row numbers
 * and found by binary search. clear drops all storage inside a model reset.
 */
#include "controls/ListBoxModel.h"

#include "engine/text/DisplayText.h"

#include <algorithm>
#include <iterator>

ListBoxModel::ListBoxModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ListBoxModel::append(std::string_view line)
{
    const int row = rowCount();
    // Views must hear of the new row before it exists; the row number returned is the old count.
    beginInsertRows({}, row, row);
    store(line);
    endInsertRows();
    return row;
}

void ListBoxModel::append(const veldrix::LineBatch& lines)
{
    if (lines.empty())
        return;
    const int first = rowCount();
    // An empty batch returned early, since first + 0 - 1 would name a row before first.
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    for (std::size_t i = 0; i < lines.size(); ++i)
        store(lines.line(i));
    for (const veldrix::LineBatch::Failure& f : lines.failures)
        m_failures.push_back({first + static_cast<int>(f.line), QString::fromStdString(f.reason)});
    endInsertRows();
}

void ListBoxModel::store(std::string_view line)
{
    constexpr std::size_t kBlockSize = 4 << 20;
    // A new block opens whenever the line would outgrow the capacity, so a block's buffer never
    // reallocates; a line over 4 MiB gets a block of exactly its own size.
    if (m_blocks.empty() || m_blocks.back().bytes.size() + line.size() > m_blocks.back().bytes.capacity()) {
        Block& block = m_blocks.emplace_back();
        block.start = m_size;
        block.bytes.reserve(std::max(kBlockSize, line.size()));
    }
    m_blocks.back().bytes.append(line);
    m_size += line.size();
    m_ends.push_back(m_size);
}

void ListBoxModel::clear()
{
    beginResetModel();
    // Give the memory back: the previous walk may have been a large one.
    std::vector<Block>().swap(m_blocks);
    std::vector<std::size_t>().swap(m_ends);
    std::vector<Failure>().swap(m_failures);
    m_size = 0;
    endResetModel();
}

std::string_view ListBoxModel::bytes(int row) const
{
    // Row 0 starts at byte 0, any other row where the one before it ends: with m_ends {3, 8}, row
    // 1 is bytes 3 to 8.
    const std::size_t begin = row == 0 ? 0 : m_ends[static_cast<std::size_t>(row) - 1];
    const std::size_t end = m_ends[static_cast<std::size_t>(row)];
    // The last block starting at or before the line holds it whole.
    const auto block = std::prev(std::upper_bound(m_blocks.begin(), m_blocks.end(), begin,
                                                  [](std::size_t at, const Block& b) { return at < b.start; }));
    return std::string_view(block->bytes).substr(begin - block->start, end - begin);
}

QString ListBoxModel::decode(std::string_view bytes) const
{
    const std::u16string utf16 = m_codePage.toUtf16(bytes);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

QString ListBoxModel::text(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return decode(bytes(row));
}

QString ListBoxModel::displayText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return decode(veldrix::displayText(m_codePage, bytes(row)));
}

const ListBoxModel::Failure* ListBoxModel::failure(int row) const
{
    const auto found = std::lower_bound(m_failures.begin(), m_failures.end(), row,
                                        [](const Failure& f, int r) { return f.row < r; });
    return found != m_failures.end() && found->row == row ? &*found : nullptr;
}

bool ListBoxModel::isFailure(int row) const { return failure(row) != nullptr; }

QString ListBoxModel::failureReason(int row) const
{
    const Failure* f = failure(row);
    return f ? f->reason : QString();
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: an index with a parent has no rows beneath it.
    return parent.isValid() ? 0 : static_cast<int>(m_ends.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row());
    case Qt::ToolTipRole:
        // An empty reason gives no tooltip at all.
        if (const QString reason = failureReason(index.row()); !reason.isEmpty())
            return reason;
        return {};
    default:
        return {};
    }
}
