#pragma once

#include "RenameForm.h"

#include <QIcon>

// The main dialog: the rename form, its system menu with the About item, its icon, and
// the right mouse button filtered out for the dialog and all its controls.
class CVELDRIXDlg : public RenameForm {
    Q_OBJECT

public:
    explicit CVELDRIXDlg(QWidget* pParent = nullptr);

    QIcon m_hIcon;

protected:
    bool OnInitDialog() override;
    void OnSysCommand(unsigned nID, long lParam) override;
    bool PreTranslateMessage(QObject* receiver, QEvent* event) override;

private:
    static const MessageMapEntry<CVELDRIXDlg> messageMap[];
};
