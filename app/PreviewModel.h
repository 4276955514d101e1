#pragma once

#include "app/PreviewRows.h"
#include "engine/text/CodePage.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// The advanced window's table: one row per entry a job touches, in the walk's order, with
// its old name, its new name and what becomes of it. A run's rows update the rows the
// preview showed, found by their old names, so the view keeps its place.
class PreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { OldName, NewName, Status, ColumnCount };

    explicit PreviewModel(const veldrix::CodePage& codePage, QObject* parent = nullptr);

    void clear();
    // Rows of a preview, after those there are.
    void append(const PreviewRows& rows);
    // Rows of a run or an undo: each updates the row with its old name (searched from
    // the last one updated, as the run goes in the same order), or comes after them all
    // when there is none (a file that appeared since).
    void update(const PreviewRows& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    std::size_t count(PreviewRows::State state) const { return m_counts[static_cast<std::size_t>(state)]; }
    PreviewRows::State state(int row) const { return m_rows.rows[static_cast<std::size_t>(row)].state; }
    // The first clashing row's name and why, for Start's tooltip; empty when none.
    QString firstClash() const;
    QString statusText(int row) const;

private:
    QString shown(std::string_view bytes) const;
    void count(PreviewRows::State state, bool add)
    {
        std::size_t& n = m_counts[static_cast<std::size_t>(state)];
        n = add ? n + 1 : n - 1;
    }
    std::size_t find(std::string_view oldName);

    const veldrix::CodePage m_codePage;
    PreviewRows m_rows;
    std::size_t m_counts[6] = {};
    std::size_t m_cursor = 0;  // the next row a run's row is looked for at
    std::unordered_multimap<std::size_t, std::uint32_t> m_byName;  // hash of an old name -> row, once needed
};
