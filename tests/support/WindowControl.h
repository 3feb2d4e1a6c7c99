#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <initializer_list>

// A control of a window, found by its object name (the layout's names:
// "Edit1", "CheckListBox1", "BitBtn1", ...). A window without exactly one
// control of that name and type ends the test, saying which it lacks.
template<class W>
W *Control(QWidget &window, const char *objectName)
{
    const QString name = QString::fromLatin1(objectName);
    const QList<W *> found = window.findChildren<W *>(name);
    if (found.size() == 1)
        return found.first();
    const QList<QObject *> named = window.findChildren<QObject *>(name);
    QByteArray what;
    if (named.isEmpty())
        what = "no control";
    else if (found.isEmpty())
        what = QByteArray("a ") + named.first()->metaObject()->className();
    else
        what = QByteArray::number(found.size()) + QByteArray(" controls");
    qFatal("The window %s has %s named %s where the test wants one %s", qPrintable(window.objectName()),
           what.constData(), objectName, W::staticMetaObject.className());
    return nullptr;
}

// Several controls of one type, in the order named.
template<class W>
QList<W *> Controls(QWidget &window, std::initializer_list<const char *> objectNames)
{
    QList<W *> controls;
    for (const char *name : objectNames)
        controls << Control<W>(window, name);
    return controls;
}
