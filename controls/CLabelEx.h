#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>

#include <optional>

class QMouseEvent;
class QPainter;

// A static text turned into a link: blue on a transparent background, red while the
// pointer is over it, with the underline changed by m_nUnderlineMode. Clicks are not
// acted on here; the label reports them through clicked() and the dialog decides.
class CLabelEx : public QLabel {
    Q_OBJECT

public:
    explicit CLabelEx(QWidget* parent = nullptr);
    ~CLabelEx() override;

    // Takes the place of a label built from a dialog template: same parent, geometry,
    // stacking, text, name and properties, so nothing else notices the swap.
    // The template's label is deleted. Returns false (and changes nothing) for a null
    // control, for the label itself, or once the label has been attached.
    bool SubclassWindow(QLabel* control);

    // The page the link leads to, for screen readers; what a click does is the dialog's.
    QString linkTarget() const { return m_linkTarget; }
    void setLinkTarget(const QString& target) { m_linkTarget = target; }

    // The settings; the dialog keeps the defaults.
    void setUnderlineMode(int mode) { m_nUnderlineMode = mode; }
    void setTransparent(bool transparent) { m_bTransparent = transparent; }

    // What the label shows now: for screen readers and tests.
    bool isHovered() const { return m_bHover; }
    QColor textColor() const { return m_crText; }
    // The colour the text is drawn in: textColor() where it reaches 4.5:1 against what
    // is behind it; on a dark window too dark a blue or red would be lost, so there it
    // takes the nearest lighter shade that does. A light window keeps the colours as
    // they are.
    QColor shownTextColor() const;
    // Its own font, made on the first hover; until then it shows in the dialog's.
    const std::optional<QFont>& ownFont() const { return m_font; }

signals:
    // The static control's click notification: a left press with the notify style.
    void clicked();

private:
    bool m_bTransparent = true;
    int m_nUnderlineMode = 2;
    std::optional<QFont> m_font;
    std::optional<QCursor> m_hCursor;
    bool m_bHover = false;
    bool m_bUnderline = true;
    int m_nFontHeight = 12;
    int m_nFontWeight = 100;
    QColor m_crText = QColor(0, 0, 255);
    QColor m_crBack = QColor(255, 255, 255);
    QColor m_crHover = QColor(255, 0, 0);
    QColor m_crSaved;
    bool m_bUseCursor = true;

    virtual void PreSubclassWindow();
    QBrush CtlColor(QPainter& painter) const;
    void RecreateFont();
    void InvalidateUnderneath();
    void OnMouseMove(QMouseEvent* event);
    void OnMouseLeave();
    void ApplyUnderlineMode(bool entering);
    void KeepUnderlineInside(QPainter& painter, const QRect& textRect, int flags) const;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // The notify style: the label sees the pointer and reports clicks.
    bool m_bNotify = false;
    bool m_bAttached = false;
    QString m_linkTarget;
};
