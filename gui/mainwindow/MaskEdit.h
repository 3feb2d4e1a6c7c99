#pragma once

#include <QLineEdit>

// A fixed-width digit field. Entered with Tab it selects its whole content,
// so that typing replaces it (Qt's masked edits only move the cursor). A click
// beyond the digits it holds puts the cursor on its first empty position:
// the positions are drawn in the left part of the field, and Qt would put
// the cursor after the last one, where a typed digit has no place.
class MaskEdit : public QLineEdit {
    Q_OBJECT

public:
    MaskEdit(const QString &mask, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
