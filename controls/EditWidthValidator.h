#pragma once

#include <QValidator>

class QLineEdit;

// Refuses input wider than the edit field, which is how an edit that does not scroll
// horizontally behaves: the user cannot type past its right edge.
class EditWidthValidator : public QValidator {
    Q_OBJECT

public:
    explicit EditWidthValidator(QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* m_edit;
};
