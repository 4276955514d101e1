#pragma once

#include "controls/LineBatch.h"
#include "engine/text/CodePage.h"

#include <QAbstractListModel>

#include <string>
#include <string_view>
#include <vector>

// The lines of a list box, kept as the bytes they arrived in and decoded only when a
// row is drawn: a million result lines cost their bytes plus one offset each. The bytes
// fill blocks of a fixed size that never move, so a growing list never stops to copy
// everything it holds into a larger buffer.
class ListBoxModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ListBoxModel(QObject* parent = nullptr);

    void setCodePage(const veldrix::CodePage& codePage) { m_codePage = codePage; }

    int append(std::string_view line);
    void append(const veldrix::LineBatch& lines);
    void clear();
    // The row's exact text, for copying and for screen readers.
    QString text(int row) const;
    // What the row shows: the same text with every control, bidi control and invalid
    // byte written visibly, so that no line can draw as two lines, reverse itself or
    // hide a name.
    QString displayText(int row) const;
    // Whether the row reports a failure, and why (its tooltip).
    bool isFailure(int row) const;
    QString failureReason(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // A run of whole lines; start is where its first byte lies in all lines together.
    struct Block {
        std::size_t start = 0;
        std::string bytes;
    };

    void store(std::string_view line);
    std::string_view bytes(int row) const;
    QString decode(std::string_view bytes) const;

    veldrix::CodePage m_codePage{veldrix::Encoding::Utf8};
    std::vector<Block> m_blocks;
    std::size_t m_size = 0;           // bytes of all lines together
    std::vector<std::size_t> m_ends;  // where each line ends in all lines together
    struct Failure {
        int row;
        QString reason;
    };
    std::vector<Failure> m_failures;  // in row order: few, looked up by row
    const Failure* failure(int row) const;
};
