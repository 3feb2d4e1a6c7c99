/*
 * Builds a column of radio buttons whose group ids are their positions in the list, and turns the
 * group's toggles into one signal for each change of the index.
 */
#include "gui/mainwindow/RadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString &title, const QStringList &items, int initialIndex, QWidget *parent)
    : QGroupBox(title, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 4);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_buttons.addButton(button, i);
        layout->addWidget(button);
    }
    if (initialIndex >= 0 && initialIndex < items.size()) {
        m_buttons.button(initialIndex)->setChecked(true);
        m_index = initialIndex;
    }
    // Connected after the initial choice: loading the layout runs nothing.
    connect(&m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Moving from 0 to 2 toggles twice, 0 off and 2 on; only the second counts, and the index
        // is stored before the signal goes out.
        if (!checked || id == m_index)
            return;
        m_index = id;
        emit indexClicked();
    });
}

void RadioGroup::setItemIndex(int index)
{
    if (index == m_index || !m_buttons.button(index))
        return;
    m_buttons.button(index)->setChecked(true);   // emits indexClicked() synchronously
}

QRadioButton *RadioGroup::item(int index) const
{
    return qobject_cast<QRadioButton *>(m_buttons.button(index));
}
