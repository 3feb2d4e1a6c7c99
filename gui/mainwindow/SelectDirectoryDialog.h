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

// Runs the dialog. Returns false when it was cancelled; otherwise the chosen
// path, after creating it (with its parents) when it did not exist. Throws
// AppError("Unable to create directory") when the folder cannot be created.
bool ChooseDirectory(QWidget *parent, const QString &startFolder, QString *chosen);
