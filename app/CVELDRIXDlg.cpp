#include "app/CVELDRIXDlg.h"

#include "app/AdvancedLaunch.h"
#include "app/CAboutDlg.h"
#include "app/WebPages.h"
#include "controls/ListBox.h"
#include "res/Resource.h"
#include "res/Strings.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

using namespace veldrix;

const MessageMapEntry<CVELDRIXDlg> CVELDRIXDlg::messageMap[] = {
    {IDC_LINK_TITLE, Notification::Clicked, &CVELDRIXDlg::OnLinkTitle},
    {IDC_LINK_EDITION, Notification::Clicked, &CVELDRIXDlg::OnLinkEdition},
    {IDC_LINK_SOURCE, Notification::Clicked, &CVELDRIXDlg::OnLinkSource},
    {IDC_LINK_DATE, Notification::Clicked, &CVELDRIXDlg::OnLinkDate},
    {IDC_LINK_AUTHOR, Notification::Clicked, &CVELDRIXDlg::OnLinkAuthor},
    {IDC_LINK_SITE, Notification::Clicked, &CVELDRIXDlg::OnLinkSite},
};

CVELDRIXDlg::CVELDRIXDlg(QWidget* pParent)
    : RenameForm(pParent)
    , m_hIcon(QString::fromUtf8(IDR_MAINFRAME_PATH))
{
    AddMessageMap<CVELDRIXDlg>(this, messageMap);
}

bool CVELDRIXDlg::OnInitDialog()
{
    RenameForm::OnInitDialog();

    m_lbResult->SetHorizontalExtent(1800);
    m_lbResult->setShowsEscaped(true);  // a file name may hold any byte but "/"
    // No text labels the list; a reader names it all the same.
    m_lbResult->setAccessibleName(QString::fromUtf8("替换结果"));

    // Screen readers announce each link with the page it opens.
    const std::pair<CLabelEx*, const char*> linkPages[] = {
        {&m_lnkTitle, pages::News},   {&m_lnkEdition, pages::Shop},  {&m_lnkSource, pages::Workshop},
        {&m_lnkDate, pages::Home},    {&m_lnkAuthor, pages::Author}, {&m_lnkSite, pages::Software},
    };
    for (const auto& [link, page] : linkPages)
        link->setLinkTarget(QString::fromUtf8(page));

    if (QMenu* pSysMenu = GetSystemMenu()) {
        // The walk's items come before the separator that leads to About.
        m_previewItem = AppendSystemCommand(IDM_PREVIEWREPLACE, QString::fromUtf8("预览替换\tF5"));
        m_stopItem = AppendSystemCommand(IDM_STOPREPLACE, QString::fromUtf8("停止替换\tShift+F5"));
        m_advancedItem = AppendSystemCommand(IDM_ADVANCED, QString::fromUtf8("高级替换...\tCtrl+H"));
        m_undoItem = AppendSystemCommand(IDM_UNDO, QString::fromUtf8("撤销上次替换\tCtrl+Z"));
        connect(&worker(), &RenameWorker::started, this, &CVELDRIXDlg::updateWalkItems);
        connect(&worker(), &RenameWorker::finished, this, &CVELDRIXDlg::updateWalkItems);
        updateWalkItems();
        const QString strAboutMenu = QString::fromUtf8(LoadString(IDS_ABOUTBOX));
        if (!strAboutMenu.isEmpty()) {
            pSysMenu->addSeparator();
            AppendSystemCommand(IDM_ABOUTBOX, strAboutMenu);
        }
    }
    // F5, the key that refreshes a view, shows what Start would do now; Shift+F5 stops,
    // as it stops what F5 started in a debugger. F1, the Help key, opens the About box
    // where a window manager keeps the menu's key for itself.
    bindCommandKey(Qt::Key_F5, IDM_PREVIEWREPLACE);
    bindCommandKey(Qt::SHIFT | Qt::Key_F5, IDM_STOPREPLACE);
    bindCommandKey(Qt::Key_F1, IDM_ABOUTBOX);
    // In a text box Ctrl+Z stays the box's own undo.
    bindCommandKey(Qt::CTRL | Qt::Key_Z, IDM_UNDO);
    // H as in the replace box of editors.
    bindCommandKey(Qt::CTRL | Qt::Key_H, IDM_ADVANCED);

    setWindowIcon(m_hIcon);  // the big and the small icon alike
    return true;
}

void CVELDRIXDlg::DoDataExchange(bool save)
{
    RenameForm::DoDataExchange(save);
    DDX_Control(IDC_LINK_TITLE, m_lnkTitle);
    DDX_Control(IDC_LINK_EDITION, m_lnkEdition);
    DDX_Control(IDC_LINK_DATE, m_lnkDate);
    DDX_Control(IDC_LINK_SOURCE, m_lnkSource);
    DDX_Control(IDC_LINK_AUTHOR, m_lnkAuthor);
    DDX_Control(IDC_LINK_SITE, m_lnkSite);
}

// The first exchange puts the label in place of the template's text; later ones find it
// there already.
void CVELDRIXDlg::DDX_Control(int id, CLabelEx& label)
{
    QWidget* control = GetDlgItem(id);
    if (control != &label && !label.SubclassWindow(qobject_cast<QLabel*>(control)))
        qFatal("The main dialog has no text %d to turn into a link", id);
}

void CVELDRIXDlg::OnCancel()
{
    OpenWebPage(pages::Exit);
    RenameForm::OnCancel();
}

void CVELDRIXDlg::OnLinkTitle() { OpenWebPage(pages::News); }
void CVELDRIXDlg::OnLinkEdition() { OpenWebPage(pages::Shop); }
void CVELDRIXDlg::OnLinkSource() { OpenWebPage(pages::Workshop); }
void CVELDRIXDlg::OnLinkDate() { OpenWebPage(pages::Home); }
void CVELDRIXDlg::OnLinkAuthor() { OpenWebPage(pages::Author); }
void CVELDRIXDlg::OnLinkSite() { OpenWebPage(pages::Software); }

// Stopping is offered only while a walk runs and has not been asked to stop yet,
// previewing only while no walk runs.
void CVELDRIXDlg::updateWalkItems()
{
    if (m_stopItem)
        m_stopItem->setEnabled(worker().isRunning() && !worker().stopRequested());
    if (m_previewItem)
        m_previewItem->setEnabled(!worker().isRunning());
    if (m_undoItem)
        m_undoItem->setEnabled(!worker().isRunning());
    if (m_advancedItem)
        m_advancedItem->setEnabled(!worker().isRunning());
}

void CVELDRIXDlg::OnSysCommand(unsigned nID, long lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    } else if ((nID & 0xFFF0) == IDM_PREVIEWREPLACE) {
        OnPreviewReplace();
        updateWalkItems();
    } else if ((nID & 0xFFF0) == IDM_STOPREPLACE) {
        OnStopReplace();
        updateWalkItems();
    } else if ((nID & 0xFFF0) == IDM_ADVANCED) {
        openAdvancedWindow(*this);
    } else if ((nID & 0xFFF0) == IDM_UNDO) {
        undoLastRun();
        updateWalkItems();
    } else {
        RenameForm::OnSysCommand(nID, lParam);
    }
}

// Right-button presses and double-clicks never reach the dialog or a control, and
// neither does the context menu a press would open. The release is let through, and
// so is the keyboard's Menu key.
bool CVELDRIXDlg::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        break;
    case QEvent::ContextMenu:
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse)
            return true;
        break;
    default:
        break;
    }
    return RenameForm::PreTranslateMessage(receiver, event);
}
