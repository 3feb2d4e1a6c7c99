#pragma once

#include <QLineEdit>

// A fixed-width digit field. Entered with Tab it selects its whole content,
// so that typing replaces it (Qt's masked edits only move the cursor).
class MaskEdit : public QLineEdit {
    Q_OBJECT

public:
    MaskEdit(const QString &mask, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
