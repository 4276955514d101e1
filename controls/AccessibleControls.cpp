#include "controls/AccessibleControls.h"

#include "controls/CLabelEx.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"

#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

#include <unordered_map>

namespace {

// One row of a list box. It stands for a row number, not for a line: after the list is
// cleared and filled again it describes the new line at that place.
class ListBoxRowAccessible : public QAccessibleInterface {
public:
    ListBoxRowAccessible(ListBox* list, int row)
        : m_list(list)
        , m_row(row)
    {
    }

    bool isValid() const override { return m_list && m_row < m_list->GetCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_list->GetText(m_row);
        if (t == QAccessible::Description)
            return m_list->failureReason(m_row);  // why the rename failed, as its tooltip says
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Rows are as wide as the list's extent: a reader gets the part in sight, or where
        // the row would be when it is scrolled out of sight.
        QRect row = m_list->visualRect(m_list->model()->index(m_row, 0));
        if (const QRect seen = row.intersected(m_list->viewport()->rect()); !seen.isEmpty())
            row = seen;
        return QRect(m_list->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QModelIndex index = m_list->model()->index(m_row, 0);
        s.selectable = true;
        s.focusable = true;
        s.selected = m_list->selectionModel()->isSelected(index);
        s.focused = m_list->hasFocus() && m_list->currentIndex() == index;
        const QRect row = m_list->visualRect(index);
        s.invisible = !m_list->viewport()->rect().intersects(row);
        s.offscreen = s.invisible;
        return s;
    }

private:
    QPointer<ListBox> m_list;
    int m_row;
};

// The list box as a list whose children are its rows; row interfaces are made when a
// reader asks for them and live as long as the list's own interface.
class ListBoxAccessible : public QAccessibleWidget {
public:
    explicit ListBoxAccessible(ListBox* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }
    ~ListBoxAccessible() override
    {
        for (const auto& [row, id] : m_rows)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->GetCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = m_rows.find(index); found != m_rows.end())
            return QAccessible::accessibleInterface(found->second);
        auto* row = new ListBoxRowAccessible(list(), index);
        m_rows.emplace(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [row, id] : m_rows) {
            if (QAccessible::accessibleInterface(id) == child)
                return row < childCount() ? row : -1;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint point = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(point);
        return index.isValid() && list()->viewport()->rect().contains(point) ? child(index.row()) : nullptr;
    }

private:
    ListBox* list() const { return static_cast<ListBox*>(widget()); }

    mutable std::unordered_map<int, QAccessible::Id> m_rows;
};

// A link label: the link role, its text as the link's name, its page as the link's target,
// and a press action that clicks it.
class CLabelExAccessible : public QAccessibleWidget, public QAccessibleHyperlinkInterface {
public:
    explicit CLabelExAccessible(CLabelEx* label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return label()->accessibleName().isEmpty() ? label()->text() : label()->accessibleName();
        case QAccessible::Value:
            return label()->linkTarget();
        case QAccessible::Description:
            // Linux readers have no hyperlink interface: the page is said here.
            if (!label()->accessibleDescription().isEmpty())
                return label()->accessibleDescription();
            return label()->linkTarget().isEmpty() ? QString() : QString::fromUtf8("打开 ") + label()->linkTarget();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        s.hotTracked = label()->isHovered();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::HyperlinkInterface)
            return static_cast<QAccessibleHyperlinkInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString anchor() const override { return label()->text(); }
    QString anchorTarget() const override { return label()->linkTarget(); }
    int startIndex() const override { return 0; }
    int endIndex() const override { return int(label()->text().size()); }
    bool isValid() const override { return QAccessibleWidget::isValid(); }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            emit label()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    CLabelEx* label() const { return static_cast<CLabelEx*>(widget()); }
};

// A combo box named by its label. Qt names one by its text on Linux and leaves the label
// to a relation, which readers do not announce: they said what a box held, not what it
// was for. Its children are what Qt gives a combo box: the drop-down list and the edit.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(ComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        addControllingSignal(QLatin1String("activated(int)"));
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return box()->accessibleName().isEmpty() ? box()->currentText() : box()->accessibleName();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QLineEdit* edit = box()->lineEdit();
        if (edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ComboBox* box() const { return static_cast<ComboBox*>(widget()); }
};

QAccessibleInterface* accessibleControl(const QString& className, QObject* object)
{
    if (className == QLatin1String("ListBox"))
        if (auto* list = qobject_cast<ListBox*>(object))
            return new ListBoxAccessible(list);
    if (className == QLatin1String("CLabelEx"))
        if (auto* label = qobject_cast<CLabelEx*>(object))
            return new CLabelExAccessible(label);
    if (className == QLatin1String("ComboBox"))
        if (auto* box = qobject_cast<ComboBox*>(object))
            return new ComboBoxAccessible(box);
    return nullptr;
}

}  // namespace

void installAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    (void)installed;
}
