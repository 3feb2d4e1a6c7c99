#pragma once

#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

// Modal folder chooser with an editable path. OK on a path that is not an
// existing folder asks whether to create it; No returns to the dialog.
class SelectDirectoryDialog : public QDialog {
    Q_OBJECT

public:
    explicit SelectDirectoryDialog(const QString &startFolder, QWidget *parent = nullptr);

    QString path() const;

    void accept() override;

private:
    QFileSystemModel *m_model;
    QTreeView *m_tree;
    QLineEdit *m_path;
};

// Runs the dialog. Chosen: the path, created (with its parents) when it did
// not exist. Cancelled: nothing changed. NotCreated: the path is empty or
// could not be created.
enum class DirectoryChoice { Chosen, Cancelled, NotCreated };
DirectoryChoice ChooseDirectory(QWidget *parent, const QString &startFolder, QString *chosen);
