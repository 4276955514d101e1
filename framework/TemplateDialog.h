#pragma once

#include "engine/text/CodePage.h"
#include "framework/DialogTemplate.h"
#include "framework/StandardIds.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ComboBox;
class QComboBox;
class QKeyEvent;
class QMenu;

// A control's notification that a message map can bind to a handler.
enum class Notification {
    Clicked,  // a button, or a static text with the notify style, was clicked
};

template <class Dlg>
struct MessageMapEntry {
    int id;
    Notification code;
    void (Dlg::*handler)();
};

// A modal dialog made from a template, with hooks a subclass overrides: OnInitDialog,
// DoDataExchange, OnOK, OnCancel, OnSysCommand and PreTranslateMessage.
// Texts go in and out of it as bytes in the active code page.
class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit TemplateDialog(const veldrix::DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~TemplateDialog() override;

    // Builds the controls and runs OnInitDialog. DoModal does this itself; a dialog
    // shown without its own loop (as in tests) calls it before show() or open().
    void Create();
    int DoModal();
    void EndDialog(int result);

    // The control with a template id, or nullptr.
    QWidget* GetDlgItem(int id) const;
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, std::string_view text);
    // Adds bytes to a combo box's list; choosing that item later gives them back exactly.
    int AddComboString(ComboBox& combo, std::string_view bytes);
    // Moves the bound members into the controls (save false) or back.
    bool UpdateData(bool save = true);

    // The dialog's own system-style menu. Alt+Space opens it at the top-left corner, and
    // so do Shift+F10 and the Menu key, which no window manager keeps for itself.
    QMenu* GetSystemMenu();
    // Appends an item that sends the command to OnSysCommand; the item stays the
    // dialog's, the caller may enable or disable it.
    QAction* AppendSystemCommand(unsigned id, const QString& text);
    // A key that sends a command to OnSysCommand, as a window-menu item does, unless the
    // control with the focus uses that key itself (Ctrl+Z in a text box undoes typing).
    // The dialog takes it as it is pressed: Qt's shortcuts need the dialog to be the
    // active window, which it is not once a box it opened has closed when there is no
    // window manager, and the key would then reach the focused button.
    void bindCommandKey(QKeyCombination key, unsigned id);

    const veldrix::CodePage& codePage() const { return m_codePage; }
    QString decode(std::string_view bytes) const;
    std::string encode(const QString& text) const;

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(bool save);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSysCommand(unsigned id, long param);
    // Sees every event for the dialog and its controls before they do; true drops it.
    virtual bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // Adds a class's table of (control, notification) -> handler to the maps of its
    // bases: each class binds the controls it handles, and an entry of a derived class
    // replaces its base's for the same control and notification. Connected when the
    // dialog has initialised, so controls replaced during the first data exchange are bound.
    template <class Dlg>
    void AddMessageMap(Dlg* self, std::span<const MessageMapEntry<Dlg>> map)
    {
        for (const MessageMapEntry<Dlg>& entry : map)
            bindCommand(entry.id, entry.code, [self, handler = entry.handler] { (self->*handler)(); });
    }

    // Data exchange helpers.
    template <class Control>
    void DDX_Control(int id, Control*& control)
    {
        if (!control)
            control = qobject_cast<Control*>(checkedDlgItem(id));
    }
    void DDX_Check(bool save, int id, bool& value);
    void DDX_CBString(bool save, int id, std::string& value);

private:
    struct Command {
        int id;
        Notification code;
        std::function<void()> handler;
    };

    void bindCommand(int id, Notification code, std::function<void()> handler);
    QWidget* checkedDlgItem(int id) const;
    void setTextBytes(QComboBox* combo, std::string_view bytes) const;
    std::string textBytes(const QComboBox* combo) const;
    static void keepChosenItemBytes(ComboBox* combo);
    static constexpr int ItemBytesRole = Qt::UserRole + 1;
    void connectCommands();
    Q_SLOT void onControlClicked();
    void ShowSystemMenu();
    // Opens the window menu or sends a bound command for a key pressed in the dialog;
    // false for any other key.
    bool handleDialogKey(QObject* receiver, const QKeyEvent& event, bool pressed);
    bool controlUsesKey(QObject* receiver, const QKeyEvent& event);

    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Wayland: see followWaylandCompositor in the source.
    void followWaylandCompositor();
    void onWindowStateChanged(Qt::WindowState state);

    const veldrix::DialogTemplate& m_template;
    const veldrix::CodePage m_codePage = *veldrix::CodePage::fromLocale();  // the program refused to start without one
    mutable std::vector<QPointer<QWidget>> m_controls;  // in template order
    std::vector<Command> m_commands;
    std::vector<std::pair<QKeyCombination, unsigned>> m_commandKeys;
    bool m_askingControl = false;
    bool m_markFocusOnShow = false;
    bool m_onWayland = false;
    bool m_sizeLeftToCompositor = false;  // on Wayland: the window's maximum lifted
    bool m_leavingFullSize = false;       // maximised or full screen, normal state asked for
    bool m_normalStateAfterPaint = false;
    QMenu* m_systemMenu = nullptr;
    bool m_created = false;
};
