/*
 * Shows a folder tree beside an editable path and hands the folder picked or typed to the caller.
 * The tree writes into the path field as its current row moves, but the field alone is what path()
 * returns, so typed text wins. accept() asks about a folder that does not exist, and
 * ChooseDirectory() creates it once the dialog has closed.
 */
#include "gui/mainwindow/SelectDirectoryDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

SelectDirectoryDialog::SelectDirectoryDialog(const QString &startFolder, QWidget *parent)
    : QDialog(parent)
    , m_model(new QFileSystemModel(this))
    , m_tree(new QTreeView(this))
    , m_path(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Select Directory"));
    setObjectName(QStringLiteral("SelectDirectoryDialog"));
    setModal(true);
    resize(420, 440);

    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());

    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    // A start folder that does not exist gives an invalid index and no current row, while the path
    // field below still shows the text it was given.
    const QModelIndex start = m_model->index(startFolder);
    m_tree->setCurrentIndex(start);
    m_tree->scrollTo(start);

    m_path->setObjectName(QStringLiteral("pathEdit"));
    m_path->setText(QDir::toNativeSeparators(startFolder));
    // Connected after the starting row is set, so that opening the dialog does not overwrite the
    // start folder's text.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_path->setText(QDir::toNativeSeparators(m_model->filePath(current)));
            });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // The dialog keeps its own English texts whatever Qt's translation says.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectDirectoryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SelectDirectoryDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addWidget(new QLabel(QStringLiteral("Directory name:"), this));
    layout->addWidget(m_path);
    layout->addWidget(buttons);
    m_path->setFocus();
}

QString SelectDirectoryDialog::path() const
{
    return m_path->text();
}

// Overrides the slot that OK reaches. An existing file also gets the question, as it is not a
// folder. An empty path closes the dialog unasked, and ChooseDirectory() turns it into NotCreated.
void SelectDirectoryDialog::accept()
{
    const QString typed = path();
    if (!typed.isEmpty() && !QFileInfo(typed).isDir()) {
        QMessageBox confirm(QMessageBox::Question, QStringLiteral("Confirm"),
                            QStringLiteral("The specified directory does not exist. Create it?"),
                            QMessageBox::Yes | QMessageBox::No, this);
        confirm.setDefaultButton(QMessageBox::Yes);
        confirm.button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
        confirm.button(QMessageBox::No)->setText(QStringLiteral("No"));
        if (confirm.exec() != QMessageBox::Yes)
            return;
    }
    QDialog::accept();
}

// Writes to chosen only on Chosen, so the caller's string survives the other two outcomes.
// mkpath() also succeeds on a folder that is already there.
DirectoryChoice ChooseDirectory(QWidget *parent, const QString &startFolder, QString *chosen)
{
    SelectDirectoryDialog dialog(startFolder, parent);
    if (dialog.exec() != QDialog::Accepted)
        return DirectoryChoice::Cancelled;
    const QString path = dialog.path();
    // An unusable folder would only show up later as failed downloads.
    if (path.isEmpty() || !QDir().mkpath(path))
        return DirectoryChoice::NotCreated;
    *chosen = path;
    return DirectoryChoice::Chosen;
}
