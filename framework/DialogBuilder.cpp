#include "framework/DialogBuilder.h"

#include "controls/ComboBox.h"
#include "controls/ListBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QApplication>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>

using namespace veldrix;

namespace {

// number * numerator / denominator, rounded half away from zero: a template's layout
// depends on the exact pixel each unit lands on.
int mulDiv(int number, int numerator, int denominator)
{
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// The dialog font is named "宋体" in the templates. Without help it resolves to a sans
// font, so the installed Song-style CJK font stands in for it under every locale.
void installFontSubstitutes()
{
    static const bool installed = [] {
        const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")};
        QFont::insertSubstitutions(QString::fromUtf8("宋体"), song);
        QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
        return true;
    }();
    (void)installed;
}

Qt::ScrollBarPolicy scrollBar(unsigned style, unsigned flag)
{
    return (style & flag) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

}  // namespace

DialogBuilder::DialogBuilder(const DialogTemplate& dialogTemplate)
    : m_template(dialogTemplate)
    , m_font(dialogFont(dialogTemplate))
{
    const QFontMetrics metrics(m_font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseUnits = QSize((alphabet / 26 + 1) / 2, metrics.height());
}

QFont DialogBuilder::dialogFont(const DialogTemplate& dialogTemplate)
{
    installFontSubstitutes();
    QFont font(QString::fromUtf8(dialogTemplate.fontFace));
    font.setPixelSize(mulDiv(dialogTemplate.pointSize, 96, 72));
    return font;
}

QRect DialogBuilder::toPixels(const DialogRect& rect) const
{
    return QRect(mulDiv(rect.x, m_baseUnits.width(), 4), mulDiv(rect.y, m_baseUnits.height(), 8),
                 mulDiv(rect.cx, m_baseUnits.width(), 4), mulDiv(rect.cy, m_baseUnits.height(), 8));
}

void DialogBuilder::useTemplateStyle()
{
    static const QString templateStyle = QStringLiteral("fusion");
    const QStyle* style = QApplication::style();
    // A proxy that changes how a few things are drawn keeps the layout of its base.
    if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    if (style->name().compare(templateStyle, Qt::CaseInsensitive) == 0)
        return;
    // The colours are the desktop's, whether its theme or the style it chose gave them.
    const QPalette palette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(templateStyle));
    if (QApplication::palette() != palette)
        QApplication::setPalette(palette);
}

std::vector<QWidget*> DialogBuilder::build(QDialog& dialog) const
{
    useTemplateStyle();
    dialog.setObjectName(QString::fromUtf8(m_template.name));
    dialog.setWindowTitle(QString::fromUtf8(m_template.caption));
    dialog.setFont(m_font);

    // A fixed frame with a caption and a close box: no minimise, no maximise.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
    if (m_template.style & dialogStyle::Caption)
        flags |= Qt::WindowTitleHint;
    if (m_template.style & dialogStyle::SystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setFixedSize(toPixels({0, 0, m_template.cx, m_template.cy}).size());

    std::vector<QWidget*> controls;
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : m_template.controls) {
        QWidget* widget = createControl(control, dialog);
        controls.push_back(widget);
        if (control.style & style::TabStop) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
    }

    labelBoxes(controls);

    for (const InitItem& item : m_template.initData) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (m_template.controls[i].id != item.id)
                continue;
            if (auto* combo = qobject_cast<ComboBox*>(controls[i]))
                combo->AddString(QString::fromUtf8(item.text));
            else if (auto* list = qobject_cast<ListBox*>(controls[i]))
                list->AddString(item.text);
        }
    }
    return controls;
}

// A text that ends just left of a box, on the box's line, is read as the box's label; it
// becomes the box's buddy and accessible name, so a screen reader says what the box is
// for, not what it holds. Nothing moves and the tab order stays the template's.
void DialogBuilder::labelBoxes(const std::vector<QWidget*>& controls) const
{
    constexpr int maxGap = 16;  // dialog units
    for (std::size_t box = 0; box < controls.size(); ++box) {
        const ControlKind kind = m_template.controls[box].kind;
        if (kind != ControlKind::ComboBox && kind != ControlKind::ListBox)
            continue;
        const QRect boxRect = controls[box]->geometry();
        QLabel* label = nullptr;
        int labelRight = 0;
        for (std::size_t text = 0; text < controls.size(); ++text) {
            const ControlTemplate& t = m_template.controls[text];
            auto* candidate = qobject_cast<QLabel*>(controls[text]);
            if (t.kind != ControlKind::Text || !candidate || candidate->text().isEmpty())
                continue;
            const int right = t.rect.x + t.rect.cx;
            const int gap = m_template.controls[box].rect.x - right;
            const int middle = candidate->geometry().center().y();
            if (gap >= 0 && gap <= maxGap && middle >= boxRect.top() && middle <= boxRect.bottom()
                && (!label || right > labelRight)) {
                label = candidate;
                labelRight = right;
            }
        }
        if (!label)
            continue;
        label->setBuddy(controls[box]);
        QString name = label->text().remove(QLatin1Char('&')).trimmed();
        while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        controls[box]->setAccessibleName(name);
        // The edit of a combo box is what takes the focus, so it is what a reader announces.
        if (auto* combo = qobject_cast<QComboBox*>(controls[box]); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
    }
}

QWidget* DialogBuilder::createControl(const ControlTemplate& control, QDialog& dialog) const
{
    const QString text = QString::fromUtf8(control.text ? control.text : "");
    const QRect rect = toPixels(control.rect);
    const unsigned bits = control.style;
    QWidget* widget = nullptr;

    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, &dialog);
        // The dialog decides what Enter does, not Qt's auto-default buttons.
        button->setAutoDefault(false);
        button->setDefault(bits & style::DefaultButton);
        button->setGeometry(rect);
        widget = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* check = new QCheckBox(text, &dialog);
        check->setGeometry(rect);
        widget = check;
        break;
    }
    case ControlKind::ComboBox: {
        auto* combo = new ComboBox(&dialog);
        combo->setSorted(bits & style::Sorted);
        combo->setTextMustFit(!(bits & style::AutoHScroll));
        // The template's height includes the drop-down list; the closed box is as tall
        // as the widget wants to be.
        combo->setGeometry(rect.x(), rect.y(), rect.width(), combo->sizeHint().height());
        widget = combo;
        break;
    }
    case ControlKind::ListBox: {
        auto* list = new ListBox(&dialog);
        list->setVerticalScrollBarPolicy(scrollBar(bits, style::VScroll));
        list->setHorizontalScrollBarPolicy(scrollBar(bits, style::HScroll));
        if (!(bits & style::Border))
            list->setFrameShape(QFrame::NoFrame);
        list->setGeometry(rect);
        widget = list;
        break;
    }
    case ControlKind::Text: {
        auto* label = new QLabel(text, &dialog);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setGeometry(rect);
        widget = label;
        break;
    }
    case ControlKind::Rule: {
        auto* rule = new QFrame(&dialog);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        rule->setGeometry(rect);
        widget = rule;
        break;
    }
    case ControlKind::Icon: {
        // An icon control takes the size of its icon, whatever the template says.
        auto* icon = new QLabel(&dialog);
        const QPixmap pixmap(text);
        icon->setPixmap(pixmap);
        icon->setGeometry(QRect(rect.topLeft(), pixmap.size()));
        widget = icon;
        break;
    }
    }

    if (control.name)
        widget->setObjectName(QString::fromUtf8(control.name));
    if (widget->focusPolicy() != Qt::NoFocus)
        widget->setFocusPolicy((bits & style::TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    return widget;
}
