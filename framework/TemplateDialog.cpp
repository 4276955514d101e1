#include "framework/TemplateDialog.h"

#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "framework/DialogBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

using namespace veldrix;

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent)
    , m_template(dialogTemplate)
{
}

TemplateDialog::~TemplateDialog()
{
    if (m_created)
        qApp->removeEventFilter(this);
}

void TemplateDialog::Create()
{
    if (m_created)
        return;
    m_created = true;

    for (QWidget* control : DialogBuilder(m_template).build(*this)) {
        if (auto* list = qobject_cast<ListBox*>(control))
            list->setCodePage(m_codePage);
        if (auto* combo = qobject_cast<ComboBox*>(control))
            keepChosenItemBytes(combo);
        m_controls.emplace_back(control);
    }
    qApp->installEventFilter(this);

    const bool focusToFirstTabStop = OnInitDialog();
    connectCommands();
    if (focusToFirstTabStop) {
        for (std::size_t i = 0; i < m_controls.size(); ++i) {
            QWidget* control = GetDlgItem(m_template.controls[i].id);
            if ((m_template.controls[i].style & style::TabStop) && control && control->isEnabled()) {
                control->setFocus(Qt::TabFocusReason);
                m_markFocusOnShow = true;
                break;
            }
        }
    }
}

int TemplateDialog::DoModal()
{
    Create();
    return exec();
}

void TemplateDialog::EndDialog(int result) { done(result); }

QWidget* TemplateDialog::GetDlgItem(int id) const
{
    if (id == IDC_STATIC)
        return nullptr;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const ControlTemplate& control = m_template.controls[i];
        if (control.id != id)
            continue;
        if (!m_controls[i] && control.name) {
            // The template's widget was replaced by one of a derived class, which took
            // over its name.
            m_controls[i] = findChild<QWidget*>(QString::fromUtf8(control.name), Qt::FindDirectChildrenOnly);
        }
        return m_controls[i];
    }
    return nullptr;
}

QWidget* TemplateDialog::checkedDlgItem(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (!control)
        qFatal("Dialog %s has no control %d", m_template.name, id);
    return control;
}

std::string TemplateDialog::GetDlgItemText(int id) const
{
    const QWidget* control = checkedDlgItem(id);
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return textBytes(combo);
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return encode(button->text());
    if (auto* label = qobject_cast<const QLabel*>(control))
        return encode(label->text());
    return encode(control->windowTitle());
}

void TemplateDialog::SetDlgItemText(int id, std::string_view text)
{
    QWidget* control = checkedDlgItem(id);
    if (auto* combo = qobject_cast<QComboBox*>(control))
        setTextBytes(combo, text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(decode(text));
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(decode(text));
    else
        control->setWindowTitle(decode(text));
}

bool TemplateDialog::UpdateData(bool save)
{
    DoDataExchange(save);
    return true;
}

QMenu* TemplateDialog::GetSystemMenu()
{
    if (!m_systemMenu) {
        m_systemMenu = new QMenu(this);
        m_systemMenu->setObjectName(QStringLiteral("systemMenu"));
        AppendSystemCommand(SC_CLOSE, QString::fromUtf8("关闭(&C)\tAlt+F4"));
    }
    return m_systemMenu;
}

QAction* TemplateDialog::AppendSystemCommand(unsigned id, const QString& text)
{
    QAction* action = GetSystemMenu()->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnSysCommand(id, 0); });
    return action;
}

void TemplateDialog::bindCommandKey(QKeyCombination key, unsigned id) { m_commandKeys.emplace_back(key, id); }

void TemplateDialog::ShowSystemMenu() { GetSystemMenu()->popup(mapToGlobal(QPoint(0, 0))); }

bool TemplateDialog::handleDialogKey(QObject* receiver, const QKeyEvent& event, bool pressed)
{
    // The keypad's modifier says where a key is, not what it means.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const auto key = Qt::Key(event.key());
    const bool menuKey = (key == Qt::Key_Space && modifiers == Qt::AltModifier)
                         || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
                         || (key == Qt::Key_Menu && modifiers == Qt::NoModifier);
    if (menuKey) {
        if (pressed && !event.isAutoRepeat())
            ShowSystemMenu();
        return true;
    }
    for (const auto& [combination, id] : m_commandKeys) {
        if (combination.key() == key && combination.keyboardModifiers() == modifiers) {
            if (controlUsesKey(receiver, event))
                return false;
            if (pressed && !event.isAutoRepeat())
                OnSysCommand(id, 0);
            return true;
        }
    }
    return false;
}

// A control claims a key for itself by accepting its shortcut override; it is asked
// with one of its own, which this dialog's filter lets through.
bool TemplateDialog::controlUsesKey(QObject* receiver, const QKeyEvent& event)
{
    if (receiver == this)
        return false;
    QKeyEvent ask(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.text());
    ask.ignore();
    m_askingControl = true;
    QApplication::sendEvent(receiver, &ask);
    m_askingControl = false;
    return ask.isAccepted();
}

// A box keeps the bytes it was given beside the text it shows: bytes that the code page
// cannot decode (a folder name from another encoding) would not survive the way back
// from the text. Once the user changes the text, the text is what counts.
void TemplateDialog::setTextBytes(QComboBox* combo, std::string_view bytes) const
{
    combo->setEditText(decode(bytes));
    combo->setProperty("dlgTextBytes", QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

int TemplateDialog::AddComboString(ComboBox& combo, std::string_view bytes)
{
    const int index = combo.AddString(decode(bytes));
    combo.setItemData(index, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), ItemBytesRole);
    return index;
}

void TemplateDialog::keepChosenItemBytes(ComboBox* combo)
{
    connect(combo, &QComboBox::activated, combo, [combo](int index) {
        const QByteArray bytes = combo->itemData(index, ItemBytesRole).toByteArray();
        if (!bytes.isEmpty())
            combo->setProperty("dlgTextBytes", bytes);
    });
}

std::string TemplateDialog::textBytes(const QComboBox* combo) const
{
    const QString text = combo->currentText();
    const QByteArray kept = combo->property("dlgTextBytes").toByteArray();
    if (!kept.isEmpty() && decode(std::string_view(kept.constData(), static_cast<std::size_t>(kept.size()))) == text)
        return kept.toStdString();
    return encode(text);
}

QString TemplateDialog::decode(std::string_view bytes) const
{
    const std::u16string text = m_codePage.toUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TemplateDialog::encode(const QString& text) const
{
    return m_codePage.fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

bool TemplateDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void TemplateDialog::DoDataExchange(bool /*save*/) {}

void TemplateDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void TemplateDialog::OnCancel() { EndDialog(IDCANCEL); }

void TemplateDialog::OnSysCommand(unsigned id, long /*param*/)
{
    if ((id & 0xFFF0) == SC_CLOSE)
        close();
}

bool TemplateDialog::PreTranslateMessage(QObject* /*receiver*/, QEvent* /*event*/) { return false; }

void TemplateDialog::DDX_Check(bool save, int id, bool& value)
{
    auto* button = qobject_cast<QAbstractButton*>(checkedDlgItem(id));
    if (save)
        value = button->isChecked();
    else
        button->setChecked(value);
}

void TemplateDialog::DDX_CBString(bool save, int id, std::string& value)
{
    auto* combo = qobject_cast<QComboBox*>(checkedDlgItem(id));
    if (save)
        value = textBytes(combo);
    else
        setTextBytes(combo, value);
}

void TemplateDialog::bindCommand(int id, Notification code, std::function<void()> handler)
{
    for (Command& command : m_commands) {
        if (command.id == id && command.code == code) {
            command.handler = std::move(handler);
            return;
        }
    }
    m_commands.push_back({id, code, std::move(handler)});
}

void TemplateDialog::connectCommands()
{
    // OK and Cancel buttons end the dialog unless the map says otherwise.
    for (const int id : {IDOK, IDCANCEL}) {
        const bool mapped = std::any_of(m_commands.begin(), m_commands.end(),
                                        [id](const Command& command) { return command.id == id; });
        if (!mapped && GetDlgItem(id))
            bindCommand(id, Notification::Clicked, [this, id] { id == IDOK ? OnOK() : OnCancel(); });
    }

    std::vector<QWidget*> connected;
    for (const Command& command : m_commands) {
        QWidget* control = checkedDlgItem(command.id);
        if (std::find(connected.begin(), connected.end(), control) != connected.end())
            continue;
        if (control->metaObject()->indexOfSignal("clicked()") < 0)
            qFatal("Control %d of dialog %s cannot be clicked", command.id, m_template.name);
        connect(control, SIGNAL(clicked()), this, SLOT(onControlClicked()));
        connected.push_back(control);
    }
}

void TemplateDialog::onControlClicked()
{
    const QObject* control = sender();
    for (const Command& command : m_commands) {
        if (command.code == Notification::Clicked && GetDlgItem(command.id) == control)
            command.handler();
    }
}

void TemplateDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
                       || (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if (!enter) {
        QDialog::keyPressEvent(event);  // Esc reaches reject() and so OnCancel
        return;
    }
    // Enter clicks the push button that has the focus, else the default button, else
    // it is the OK command.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        if (button->isEnabled())
            button->click();
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
    OnOK();
}

void TemplateDialog::reject() { OnCancel(); }

void TemplateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Styles mark the focus only once the keyboard has moved it, and showing a window
    // forgets that it did; Enter presses the control that has the focus, so the first
    // one is marked from the start.
    if (m_markFocusOnShow) {
        m_markFocusOnShow = false;
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    followWaylandCompositor();
}

// A Wayland compositor may maximise or resize any window (xdg_toplevel.configure), and
// a maximised or full-screen window must then take the size it is given, or the
// compositor ends the connection and with it the program. Qt's own title bar on Wayland
// also offers a maximise box, whatever the dialog's flags say. So where the title bar is
// Qt's (no server-side decorations), the window's maximum is lifted: Qt then takes any
// size the compositor sends, the hints it sends stay true to the surface with its title
// bar, and the dialog goes straight back to its normal state and its own size. The
// dialog's own fixed size is kept, so nothing in the program resizes it.
void TemplateDialog::followWaylandCompositor()
{
    QWindow* window = windowHandle();
    if (m_onWayland || !window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    m_onWayland = true;
    connect(window, &QWindow::windowStateChanged, this, &TemplateDialog::onWindowStateChanged);
}

void TemplateDialog::onWindowStateChanged(Qt::WindowState state)
{
    if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen) {
        // No size of our own until the compositor has put the window back. It is asked
        // to once the window has been drawn at the size it gave: a compositor looks at
        // what the window has shown, not at what it was told, and ignores a request that
        // changes nothing there.
        m_leavingFullSize = true;
        m_normalStateAfterPaint = true;
        update();
    }
}

void TemplateDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_normalStateAfterPaint) {
        m_normalStateAfterPaint = false;
        // Queued: the frame is handed to the compositor when painting is done.
        QTimer::singleShot(0, this, [this] { windowHandle()->setWindowStates(Qt::WindowNoState); });
    }
}

void TemplateDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_sizeLeftToCompositor)
        return;
    if (size() == minimumSize()) {
        m_leavingFullSize = false;
        return;
    }
    // Dragged larger by the title bar's edges: back to the template's size, which a
    // window being resized may always take.
    if (!m_leavingFullSize) {
        QTimer::singleShot(0, this, [this] {
            if (!m_leavingFullSize && size() != minimumSize())
                resize(minimumSize());
        });
    }
}

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The title bar's margins are known once the window is first shown on the screen.
    if (m_onWayland && !m_sizeLeftToCompositor && event->type() == QEvent::Expose && watched == windowHandle()
        && !windowHandle()->frameMargins().isNull()) {
        m_sizeLeftToCompositor = true;
        windowHandle()->setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
    }
    if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget)) {
            if (PreTranslateMessage(watched, event))
                return true;
            // Claiming the shortcut override turns the key into a key press, which comes
            // here next, whatever Qt's shortcuts would make of it.
            const bool override = event->type() == QEvent::ShortcutOverride;
            if ((override || event->type() == QEvent::KeyPress) && !m_askingControl
                && handleDialogKey(watched, *static_cast<QKeyEvent*>(event), !override)) {
                event->accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
