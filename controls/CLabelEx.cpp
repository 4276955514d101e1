#include "controls/CLabelEx.h"

#include "controls/AccessibleControls.h"
#include "controls/ReadableColor.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

CLabelEx::CLabelEx(QWidget* parent)
    : QLabel(parent)
{
    installAccessibleControls();
}

// m_font is a value the label owns, so it goes with the label.
CLabelEx::~CLabelEx() = default;

bool CLabelEx::SubclassWindow(QLabel* control)
{
    if (!control || control == this || m_bAttached)
        return false;

    QWidget* parent = control->parentWidget();
    setParent(parent);
    setObjectName(control->objectName());
    setGeometry(control->geometry());
    setMinimumSize(control->minimumSize());
    setMaximumSize(control->maximumSize());
    setSizePolicy(control->sizePolicy());
    setContentsMargins(control->contentsMargins());
    setTextFormat(control->textFormat());
    setText(control->text());
    setAlignment(control->alignment());
    setWordWrap(control->wordWrap());
    setMargin(control->margin());
    setIndent(control->indent());
    setEnabled(control->isEnabled());
    setToolTip(control->toolTip());
    setAccessibleName(control->accessibleName());
    if (control->testAttribute(Qt::WA_SetFont))
        setFont(control->font());
    // Whatever the owner tagged the control with (dynamic properties) stays with it.
    for (const QByteArray& name : control->dynamicPropertyNames())
        setProperty(name.constData(), control->property(name.constData()));
    if (parent) {
        stackUnder(control);
        if (QLayout* layout = parent->layout())
            delete layout->replaceWidget(control, this);
    }
    setVisible(!control->isHidden());
    delete control;

    m_bAttached = true;
    PreSubclassWindow();
    return true;
}

void CLabelEx::PreSubclassWindow()
{
    // 1. The notify style: without it a static text lets the pointer pass through.
    m_bNotify = true;
    setMouseTracking(true);

    // 2. Take over the parent's font. A parent that was never given one answers with
    //    the application's default font, which is where a null font falls back to too.
    setFont(parentWidget() ? parentWidget()->font() : QApplication::font());
}

QColor CLabelEx::shownTextColor() const
{
    // Transparent, the label shows its parent's background.
    const QWidget* behind = m_bTransparent && parentWidget() ? parentWidget() : this;
    const QColor background = m_bTransparent ? behind->palette().color(behind->backgroundRole()) : m_crBack;
    constexpr double readable = 4.5;
    if (contrastRatio(Qt::white, background) < readable)
        return m_crText;  // a light background: no lighter shade would read better
    return readableColor(m_crText, background, readable);
}

QBrush CLabelEx::CtlColor(QPainter& painter) const
{
    painter.setPen(shownTextColor());
    painter.setBackground(m_crBack);
    if (m_bTransparent)
        painter.setBackgroundMode(Qt::TransparentMode);
    // A hollow brush whatever m_bTransparent says: the label never paints its own
    // background, so the parent shows through around the text.
    return QBrush(Qt::NoBrush);
}

void CLabelEx::RecreateFont()
{
    m_font.reset();

    QFont font(QStringLiteral("宋体"));
    // Positive heights are character cell heights; 0 keeps the default size.
    if (m_nFontHeight != 0)
        font.setPixelSize(std::abs(m_nFontHeight));
    font.setWeight(m_nFontWeight > 0 ? QFont::Weight(std::min(m_nFontWeight, 1000)) : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(m_bUnderline);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferQuality);
    m_font = font;

    setFont(*m_font);
}

void CLabelEx::InvalidateUnderneath()
{
    // The label is transparent: what lies beneath must be drawn again before its text.
    if (QWidget* parent = parentWidget())
        parent->update(geometry());
}

void CLabelEx::ApplyUnderlineMode(bool entering)
{
    if (m_nUnderlineMode == 1)
        m_bUnderline = entering;
    else if (m_nUnderlineMode == 2)
        m_bUnderline = !entering;
    if (m_nUnderlineMode > 0)
        RecreateFont();
}

void CLabelEx::OnMouseMove(QMouseEvent* event)
{
    if (!m_bHover) {
        // Hover entry. The position is not looked at: any move the label receives
        // while it is not hovered starts one.
        m_crSaved = m_crText;
        m_bHover = true;
        m_crText = m_crHover;
        ApplyUnderlineMode(true);
        InvalidateUnderneath();
        // No mouse capture: on X it is a pointer grab for the whole display, which a
        // modal box opened while the pointer is here would never see released. Qt's
        // leave event, and the events below that take the pointer away, end the hover.
        if (m_bUseCursor)
            setCursor(m_hCursor.value_or(QCursor(Qt::PointingHandCursor)));
        QLabel::mouseMoveEvent(event);
        return;
    }

    if (rect().contains(event->position().toPoint())) {
        QLabel::mouseMoveEvent(event);
        return;
    }

    // Leave by movement: a button held down on the label keeps its moves coming here
    // after the pointer is off it.
    OnMouseLeave();
    event->accept();
}

void CLabelEx::OnMouseLeave()
{
    if (!m_bHover)
        return;
    m_bHover = false;
    m_crText = m_crSaved;
    ApplyUnderlineMode(false);
    InvalidateUnderneath();
}

void CLabelEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Text starts on an opaque background; CtlColor decides whether it stays that way.
    // Its brush is hollow, so there is no background to fill.
    painter.setBackgroundMode(Qt::OpaqueMode);
    CtlColor(painter);
    painter.setFont(font());

    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    const int m = margin();
    const QRect textRect = contentsRect().adjusted(m, m, -m, -m);
    painter.drawText(textRect, flags, text());
    if (font().underline())
        KeepUnderlineInside(painter, textRect, flags);
}

// A font may put its underline below its own cell: the Song font that stands in for the
// dialog font does at 12 pixels, one row below a link exactly that tall, so the underline
// of the last line would be cut off and the link would never look underlined. It is drawn
// again on the last row the label has.
void CLabelEx::KeepUnderlineInside(QPainter& painter, const QRect& textRect, int flags) const
{
    const QFontMetrics metrics(font());
    const QRect bounds = painter.boundingRect(textRect, flags, text());
    const int visibleBottom = std::min(textRect.bottom(), rect().bottom());
    const int lastBaseline = bounds.bottom() + 1 - metrics.descent();
    const int lineWidth = std::max(1, metrics.lineWidth());
    if (text().isEmpty() || lastBaseline + metrics.underlinePos() + lineWidth - 1 <= visibleBottom)
        return;

    // The last line's extent, laid out the way drawText lays out the text.
    QTextLayout layout(text(), font());
    QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    QTextLine last;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textRect.width());
        last = line;
    }
    layout.endLayout();

    const QRectF extent = last.naturalTextRect();
    const int left = textRect.left() + qRound(extent.left());
    const int width = qRound(extent.width());
    painter.fillRect(QRect(left, visibleBottom - lineWidth + 1, width, lineWidth), painter.pen().color());
}

void CLabelEx::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event);
}

void CLabelEx::leaveEvent(QEvent*)
{
    OnMouseLeave();
}

bool CLabelEx::event(QEvent* event)
{
    switch (event->type()) {
    // The pointer can no longer be on a usable link: the label is hidden, its window has
    // lost the user to another one, or a modal box now covers the dialog. Qt does not
    // always send a leave for these (never for a modal box opened from the keyboard).
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
        OnMouseLeave();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void CLabelEx::mousePressEvent(QMouseEvent* event)
{
    if (m_bNotify && event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CLabelEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not another click: one click, one page.
    if (m_bNotify && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}
