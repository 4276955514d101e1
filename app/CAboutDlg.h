#pragma once

#include "framework/TemplateDialog.h"

// The About box: the icon, a line about the authors and an OK button.
class CAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
