/*
 * Edits one shortcut record through line edits and keeps it in a binary file, with the password
 * held apart in the credential store. Given a file name, it reads the record first, builds the
 * fields from it, and lets accepting the dialog run saveEdits, which writes the file. While the
 * dialog lives, the textChanged signals copy field text into m_record, so saving works from the
 * record and not from the widgets.
 */
#include "ConfWin.h"

#include "Trace.h"
#include "ShortcutPasswordStore.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// No file name is set and accepted is not connected to saveEdits here, so a record entered this
// way is stored by calling writeFile with a path.
ConfWin::ConfWin(QWidget *parent)
    : QDialog(parent)
{
    buildForm();
}

ConfWin::ConfWin(const QString &fileName, QWidget *parent)
    : QDialog(parent), m_fileName(fileName)
{
    TESK::trace(QStringLiteral("ConfWin"), QStringLiteral("ConfWin"), fileName);
    // Has to come before buildForm, which takes the initial field texts from m_record. If the file
    // cannot be opened, the record keeps its defaults and the fields show those.
    readEditFile(fileName);
    buildForm();
    setWindowTitle(tr("Add/Edit Shortcut"));
    // Accepting therefore writes the file even when no field was touched.
    modified = true;
    connect(this, &QDialog::accepted, this, &ConfWin::saveEdits);
}

void ConfWin::buildForm()
{
    m_error = new QMessageBox(this);
    m_user = new QLineEdit(m_record.user, this);
    m_password = new QLineEdit(m_record.password, this);
    m_password->setEchoMode(QLineEdit::Password);
    m_server = new QLineEdit(m_record.serverAddress, this);
    m_application = new QLineEdit(m_record.application, this);
    // Kept with the record, not shown.
    m_host = new QLineEdit(m_record.hostIp, this);
    // In no layout, the field would otherwise appear over the dialog's top left corner. While
    // hidden it still emits textChanged, so a text set by code reaches the record.
    m_host->hide();
    m_protocol = new QLineEdit(m_record.protocol, this);
    m_protocol->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Username:"), this), 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(new QLabel(tr("Password"), this), 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(new QLabel(tr("Server"), this), 2, 0);
    grid->addWidget(m_server, 2, 1);
    grid->addWidget(new QLabel(tr("Application"), this), 3, 0);
    grid->addWidget(m_application, 3, 1);
    auto *ok = new QPushButton(tr("OK"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_user, &QLineEdit::textChanged, this, &ConfWin::changedUsername);
    connect(m_password, &QLineEdit::textChanged, this, &ConfWin::changedPassword);
    connect(m_server, &QLineEdit::textChanged, this, &ConfWin::changedServer);
    connect(m_host, &QLineEdit::textChanged, this, &ConfWin::changedHost);
    connect(m_application, &QLineEdit::textChanged, this, &ConfWin::changedApplication);
    connect(m_protocol, &QLineEdit::textChanged, this, &ConfWin::changedProtocol);
}

void ConfWin::changedUsername(const QString &text)
{
    m_record.user = text;
    modified = true;
}

void ConfWin::changedPassword(const QString &text)
{
    m_record.password = text;
    modified = true;
}

void ConfWin::changedServer(const QString &text)
{
    m_record.serverAddress = text;
    modified = true;
}

void ConfWin::changedHost(const QString &text)
{
    m_record.hostIp = text;
    modified = true;
}

void ConfWin::changedApplication(const QString &text)
{
    m_record.application = text;
    modified = true;
}

void ConfWin::changedProtocol(const QString &text)
{
    m_record.protocol = text;
    modified = true;
}

void ConfWin::saveEdits()
{
    if (!modified || m_fileName.isEmpty())
        return;
    writeFile(m_fileName);
    modified = false;
}

// Opening truncates the old file, so the whole record is written anew. If opening fails, neither
// the credential store nor the index is touched. The error box is shown without waiting, so false
// is returned while it is still open.
bool ConfWin::writeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error->setText(tr("Error: Cannot open File for writing"));
        m_error->show();
        return false;
    }
    // The path is also what readEditFile passes to look the password up, so both have to be given
    // the same one.
    if (!ShortcutPasswordStore::write(path, m_record.password)) {
        m_error->setText(tr("Error: The password could not be stored: %1").arg(ShortcutPasswordStore::lastError()));
        m_error->show();
    }
    QDataStream out(&file);
    // The encoding depends on the stream version, so it has to be the one readEditFile sets. The
    // order of the values has to match too: magic, user, password, application, protocol, server
    // address, host IP.
    out.setVersion(ShortcutRecord::streamVersion);
    // The password field stays empty: the credential store has it.
    out << ShortcutRecord::magic << m_record.user << QStringLiteral("") << m_record.application << m_record.protocol
        << m_record.serverAddress << m_record.hostIp;
    file.close();
    ShortcutRecord::writeIndexGroup(path, m_record);
    return true;
}

bool ConfWin::readEditFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(ShortcutRecord::streamVersion);
    quint32 magic = 0;
    in >> magic >> m_record.user >> m_record.password >> m_record.application >> m_record.protocol
        >> m_record.serverAddress >> m_record.hostIp;
    // An empty field: the password is in the credential store. A file of an older version
    // may still hold one in clear; it is read, and the next save moves it to the store.
    if (m_record.password.isEmpty())
        m_record.password = ShortcutPasswordStore::read(path);
    // Reading writes the index group as well, so merely opening a shortcut for editing refreshes
    // its entry.
    ShortcutRecord::writeIndexGroup(path, m_record);
    return true;
}
