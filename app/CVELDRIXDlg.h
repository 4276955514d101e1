#pragma once

#include "app/RenameForm.h"
#include "controls/CLabelEx.h"

#include <QIcon>

// The main dialog: the rename form, its system menu with the About item, its icon, the
// credit links at the bottom, and the right mouse button filtered out for the dialog and
// all its controls. Cancelling it shows the program's home page.
class CVELDRIXDlg : public RenameForm {
    Q_OBJECT

public:
    explicit CVELDRIXDlg(QWidget* pParent = nullptr);

    QIcon m_hIcon;

    // The credit texts of the template, attached by the first data exchange.
    CLabelEx m_lnkTitle;
    CLabelEx m_lnkEdition;
    CLabelEx m_lnkSource;
    CLabelEx m_lnkDate;
    CLabelEx m_lnkAuthor;
    CLabelEx m_lnkSite;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    void OnCancel() override;
    void OnSysCommand(unsigned nID, long lParam) override;
    bool PreTranslateMessage(QObject* receiver, QEvent* event) override;

private:
    void DDX_Control(int id, CLabelEx& label);
    void updateWalkItems();

    void OnLinkTitle();
    void OnLinkEdition();
    void OnLinkSource();
    void OnLinkDate();
    void OnLinkAuthor();
    void OnLinkSite();

    QAction* m_previewItem = nullptr;
    QAction* m_undoItem = nullptr;
    QAction* m_advancedItem = nullptr;
    QAction* m_stopItem = nullptr;

    static const MessageMapEntry<CVELDRIXDlg> messageMap[];
};
