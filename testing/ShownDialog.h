#pragma once

#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace veldrix::test {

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
