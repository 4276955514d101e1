#pragma once

#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "res/Resource.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace veldrix::test {

// What a test types and ticks into the rename form; what it leaves out stays as it is,
// so a second Start can change one thing only.
struct FormInput {
    std::optional<QString> folder = {};
    std::optional<QString> find = {};
    std::optional<QString> replace = {};
    std::optional<QString> type = {};
    std::optional<bool> subfolders = {};
    std::optional<bool> matchCase = {};
};

// A dialog shown the way the dialog tests need it: created, visible and active (so keys
// typed into its window reach it), not in a modal loop; with the form's controls at hand
// by their ids.
template <class Dialog = CVELDRIXDlg>
struct ShownDialog {
    ShownDialog()
    {
        dlg.Create();
        dlg.show();
        active = QTest::qWaitForWindowActive(&dlg);
    }
    ComboBox* box(int id) { return qobject_cast<ComboBox*>(dlg.GetDlgItem(id)); }
    QCheckBox* check(int id) { return qobject_cast<QCheckBox*>(dlg.GetDlgItem(id)); }
    void setText(int id, const QString& text) { box(id)->setEditText(text); }
    void tick(int id, bool on) { check(id)->setChecked(on); }
    void click(int id) { qobject_cast<QPushButton*>(dlg.GetDlgItem(id))->click(); }
    void fill(const FormInput& input)
    {
        const std::pair<int, const std::optional<QString>&> texts[] = {
            {IDC_CB_DIR, input.folder}, {IDC_CB_FIND, input.find}, {IDC_CB_REPLACE, input.replace},
            {IDC_CB_FILETYPE, input.type}};
        for (const auto& [id, text] : texts)
            if (text)
                setText(id, *text);
        if (input.subfolders)
            tick(IDC_CHK_SUBDIR, *input.subfolders);
        if (input.matchCase)
            tick(IDC_CHK_MATCHCASE, *input.matchCase);
    }
    // Fills the form and presses Start (开始替换); the walk it starts runs on, so a test
    // can look at the dialog while it does.
    void start(const FormInput& input)
    {
        fill(input);
        click(IDC_BTN_START);
    }
    // Fills the form, presses Start and waits for the walk to end.
    bool run(const FormInput& input)
    {
        start(input);
        return waitForWalk();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(dlg.windowHandle(), key, modifiers);
    }
    // The folder box's list: one entry for each Start.
    QStringList folderList()
    {
        QStringList items;
        for (int i = 0; i < dlg.m_cbDir->GetCount(); ++i)
            items << dlg.m_cbDir->GetLBText(i);
        return items;
    }
    QStringList lines() const
    {
        QStringList result;
        for (int i = 0; i < dlg.m_lbResult->GetCount(); ++i)
            result << dlg.m_lbResult->GetText(i);
        return result;
    }
    bool waitForWalk() { return QTest::qWaitFor([this] { return !dlg.worker().isRunning(); }, 10000); }

    Dialog dlg;
    bool active = false;
};

}  // namespace veldrix::test
