#include "framework/FolderBrowser.h"

#include "controls/MessageBeep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cstdlib>

using namespace veldrix;

namespace {

constexpr int BytesRole = Qt::UserRole;

// Rows with room above and below their text. A Song-style font's cell is no taller than
// its letters (12 pixels at 12), so rows as tall as the font cut off descenders, accents
// and underscores, and ".." sat on the name below it as if it were its accent.
class RoomyRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * padding);
    }
    static constexpr int padding = 3;
};

// The folder above path ("/a/b" and "/a/b/" give "/a"; "/a" gives "/").
std::string parentOf(const CodePage& codePage, std::string path)
{
    while (path.size() > 1 && codePage.endsWith(path, '/'))
        path.pop_back();
    const std::ptrdiff_t slash = codePage.reverseFind(path, '/');
    if (slash <= 0)
        return "/";
    return path.substr(0, static_cast<std::size_t>(slash));
}

std::string joined(const CodePage& codePage, const std::string& folder, std::string_view name)
{
    return codePage.endsWith(folder, '/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

}  // namespace

FolderBrowser::FolderBrowser(const CodePage& codePage, FileSystem& fileSystem, QWidget* parent)
    : QDialog(parent)
    , m_codePage(codePage)
    , m_fileSystem(fileSystem)
    , m_path(new QLineEdit(this))
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("folderBrowser"));
    // A window does not take its owner's font; the picker speaks in the dialog's.
    if (parent)
        setFont(parent->font());
    m_list->setItemDelegate(new RoomyRows(m_list));
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    auto* pathLabel = new QLabel(QString::fromUtf8("文件夹(&F):"), this);
    pathLabel->setBuddy(m_path);
    layout->addWidget(pathLabel);
    layout->addWidget(m_path);
    layout->addWidget(m_list, 1);
    // No default button: Enter acts where the focus is, the path field chooses, the list
    // goes into a folder.
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {ok, cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &FolderBrowser::accept);
    connect(cancel, &QPushButton::clicked, this, &FolderBrowser::reject);

    m_path->setAccessibleName(QString::fromUtf8("文件夹"));
    m_list->setAccessibleName(QString::fromUtf8("子文件夹"));
    connect(m_path, &QLineEdit::returnPressed, this, &FolderBrowser::accept);
    connect(m_list, &QListWidget::currentItemChanged, this, &FolderBrowser::onCurrentItemChanged);
    connect(m_list, &QListWidget::itemActivated, this, &FolderBrowser::onItemActivated);
}

void FolderBrowser::openAt(std::string_view start)
{
    std::string folder(start);
    if (!folder.empty() && folder.front() == '/') {
        for (;;) {
            if (list(folder))
                return;
            if (folder == "/")
                break;
            folder = parentOf(m_codePage, folder);
        }
    }
    const char* home = std::getenv("HOME");
    if (!(home && *home == '/' && list(home)))
        list("/");
}

bool FolderBrowser::list(const std::string& folder)
{
    const int fd = m_fileSystem.openRoot(folder);
    if (fd < 0)
        return false;
    FolderListing listing;
    if (m_fileSystem.readFolder(fd, listing) < 0) {
        m_fileSystem.closeFolder(fd);
        return false;
    }
    listing.sortByName();

    m_current = folder;
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    if (parentOf(m_codePage, folder) != folder) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), m_list);
        up->setData(BytesRole, QByteArray::fromStdString(parentOf(m_codePage, folder)));
    }
    for (const FolderListing::Entry& entry : listing.entries()) {
        const std::string_view name = listing.name(entry);
        // Hidden folders stay hidden, as in every picker; a typed path reaches them.
        if (entry.kind == EntryKind::File || name.starts_with('.'))
            continue;
        if (entry.kind == EntryKind::Link && m_fileSystem.kindOfLink(fd, listing.cName(entry)) != EntryKind::FolderLink)
            continue;
        auto* item = new QListWidgetItem(decode(name), m_list);
        item->setData(BytesRole, QByteArray::fromStdString(joined(m_codePage, folder, name)));
    }
    m_fileSystem.closeFolder(fd);  // kept open to follow the links
    showPath(folder);
    return true;
}

void FolderBrowser::showPath(const std::string& path)
{
    m_shown = path;
    m_path->setText(decode(path));
}

// What the path field holds as bytes: exactly the folder listed or picked while the
// field shows it unchanged, otherwise the typed text in the code page, taken from the
// listed folder when it is not absolute.
std::string FolderBrowser::typedFolder() const
{
    if (m_path->text() == decode(m_shown))
        return m_shown;
    const QString text = m_path->text().trimmed();
    const std::string typed = m_codePage.fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    if (typed.empty() || typed.front() == '/')
        return typed;
    return joined(m_codePage, m_current, typed);
}

bool FolderBrowser::isFolder(const std::string& path) const
{
    const int fd = m_fileSystem.openRoot(path);
    if (fd < 0)
        return false;
    m_fileSystem.closeFolder(fd);
    return true;
}

void FolderBrowser::accept()
{
    const std::string folder = typedFolder();
    if (folder.empty() || !isFolder(folder)) {
        MessageBeep();
        m_path->setFocus();
        return;
    }
    m_chosen = folder;
    QDialog::accept();
}

void FolderBrowser::onCurrentItemChanged(QListWidgetItem* item)
{
    if (item)
        showPath(item->data(BytesRole).toByteArray().toStdString());
}

void FolderBrowser::onItemActivated(QListWidgetItem* item)
{
    if (!item || !list(item->data(BytesRole).toByteArray().toStdString()))
        MessageBeep();
}

QString FolderBrowser::decode(std::string_view bytes) const
{
    const std::u16string text = m_codePage.toUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
