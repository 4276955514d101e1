#pragma once

#include "framework/DialogTemplate.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <vector>

class QDialog;
class QWidget;

// Makes Qt widgets from a dialog template. Dialog units are converted with the dialog
// font's base units: x and width in quarters of the average character width, y and
// height in eighths of the character height.
class DialogBuilder {
public:
    explicit DialogBuilder(const veldrix::DialogTemplate& dialogTemplate);

    // The template's font. Its point size is taken at 96 dots per inch, so a dialog has
    // the same size in pixels on every screen.
    static QFont dialogFont(const veldrix::DialogTemplate& dialogTemplate);

    QSize baseUnits() const { return m_baseUnits; }

    // The style the templates were laid out in. Another style draws its controls taller
    // or wider than a layout in dialog units leaves room for (a combo box over the
    // button below it, its text cut off), so every template dialog is drawn in this one,
    // whatever the desktop sets, in the desktop's colours. Called by build().
    static void useTemplateStyle();

    // Sets up the dialog (caption, font, fixed size, frame) and creates the template's
    // controls as its children, in template order, which is also their tab order. Each
    // control is named after its IDC_ name.
    std::vector<QWidget*> build(QDialog& dialog) const;

private:
    QRect toPixels(const veldrix::DialogRect& rect) const;
    QWidget* createControl(const veldrix::ControlTemplate& control, QDialog& dialog) const;
    void labelBoxes(const std::vector<QWidget*>& controls) const;

    const veldrix::DialogTemplate& m_template;
    QFont m_font;
    QSize m_baseUnits;
};
