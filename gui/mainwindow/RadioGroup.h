#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QRadioButton;

// A titled column of exclusive options holding one chosen index. clicked()
// fires on every change of the index, by the user or by setItemIndex(), and
// never when the index stays the same.
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString &title, const QStringList &items, int initialIndex, QWidget *parent = nullptr);

    int itemIndex() const { return m_index; }
    void setItemIndex(int index);
    QRadioButton *item(int index) const;

signals:
    void indexClicked();

private:
    QButtonGroup m_buttons;
    int m_index = -1;
};
