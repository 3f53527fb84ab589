/*
 * Shows the groups of the shortcut index as list rows and keeps the record read from each group's
 * file in m_records under the row's number. Connecting takes the current row's record and hands
 * its login to a new ClientSocket. Adding and editing run a ConfWin and rebuild the list once it
 * is accepted; deleting clears file, password and index group, then rebuilds too. A group's name
 * serves as list text, path of the record file and key of the stored password, so these uses must
 * stay in step.
 */
#include "ShortcutsTab.h"
#include "SecretText.h"

#include "ClientSocket.h"
#include "ConfWin.h"
#include "MainFrame.h"
#include "ShortcutPasswordStore.h"

#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

ShortcutsTab::ShortcutsTab(MainFrame *mainFrame, QWidget *parent)
    : QWidget(parent), m_mainFrame(mainFrame)
{
    m_error = new QMessageBox(this);
    m_process = new QProcess(this);
    shortcutsListBox = new QListWidget(this);
    auto *connectButton = new QPushButton(tr("Connect"), this);
    auto *add = new QPushButton(tr("Add"), this);
    auto *remove = new QPushButton(tr("Delete"), this);
    // The object names stay the same in every language, while the captions are translated.
    connectButton->setObjectName(QStringLiteral("connect"));
    add->setObjectName(QStringLiteral("add"));
    remove->setObjectName(QStringLiteral("delete"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select Shortcut:"), this));
    layout->addWidget(shortcutsListBox);
    layout->addLayout(buttons);
    connectButton->setFocus();

    connect(connectButton, &QPushButton::clicked, this, &ShortcutsTab::requestApplication);
    connect(add, &QPushButton::clicked, this, &ShortcutsTab::addConfwin);
    connect(remove, &QPushButton::clicked, this, &ShortcutsTab::delConfwin);
    connect(shortcutsListBox, &QListWidget::itemDoubleClicked, this, &ShortcutsTab::editConfwin);
    connect(m_process, &QProcess::errorOccurred, this, &ShortcutsTab::processError);
    connect(m_process, &QProcess::finished, this, &ShortcutsTab::processFin);
    connect(m_process, &QProcess::readyReadStandardError, this, &ShortcutsTab::dispErrToSB);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ShortcutsTab::dispStdOut);

    // Comes last because it fills the list box created above.
    updateListBox();
}

void ShortcutsTab::showStatus(const QString &text)
{
    // The message disappears after two seconds; without a main window it is dropped.
    if (m_mainFrame)
        m_mainFrame->statusBar()->showMessage(text, 2000);
}

void ShortcutsTab::updateListBox()
{
    shortcutsListBox->clear();
    const QStringList groups = QSettings(ShortcutRecord::indexPath(), QSettings::IniFormat).childGroups();
    for (const QString &group : groups) {
        // The next free row is also the record's slot. With groups a, b and c and no readable file
        // for b, a gets row and slot 0 and c gets 1. Sorting the list or adding rows elsewhere
        // would pair rows with the wrong records.
        const int slot = shortcutsListBox->count();
        if (slot >= maxShortcuts)
            break;
        if (readFile(group, slot))
            shortcutsListBox->addItem(group);
    }
}

bool ShortcutsTab::readFile(const QString &path, int index)
{
    QFile file(path);
    // The index is checked before anything is written to m_records, and a file that cannot be
    // opened leaves the slot as it was.
    if (index < 0 || index >= maxShortcuts || !file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    // Must be set before the first read, since the version decides how the stream decodes its
    // data. The fields below follow the order in the file.
    in.setVersion(ShortcutRecord::streamVersion);
    quint32 magic = 0;
    ShortcutsQS &record = m_records[index];
    // Emptied first, so that fields not read below, hostIp among them, do not keep values of the
    // shortcut that held this slot before.
    record = ShortcutsQS();
    in >> magic >> record.user >> record.password >> record.application >> record.protocol >> record.serverAddress;
    return true;
}

void ShortcutsTab::requestApplication()
{
    QListWidgetItem *item = shortcutsListBox->currentItem();
    if (!item) {
        showStatus(tr("Please select a File first!"));
        return;
    }
    // Valid because updateListBox gives each row the record of the same number.
    const ShortcutsQS &record = m_records[shortcutsListBox->row(item)];
    // An empty field means the password is in the credential store.
    QString password = record.password.isEmpty() ? ShortcutPasswordStore::read(item->text()) : record.password;
    auto *socket = new ClientSocket(nullptr, record.user, password, record.application);
    // The connection's session holds the password now, and wipes it when it ends.
    SecretText::wipe(password);
    socket->connectToHost(record.serverAddress, shortcutPort);
}

void ShortcutsTab::addConfwin()
{
    bool accepted = false;
    const QString name =
        QInputDialog::getText(this, tr("Add Shortcut"), tr("Filename:"), QLineEdit::Normal, QString(), &accepted);
    // Cancelling and confirming an empty name both end here, before any window opens.
    if (!accepted || name.isEmpty())
        return;
    ConfWin window(name, this);
    window.show();
    if (window.exec() == QDialog::Accepted)
        updateListBox();
}

void ShortcutsTab::editConfwin(QListWidgetItem *item)
{
    // The double click delivers an item, but the slot is public and can be called with null.
    if (!item) {
        m_error->setText(QStringLiteral("Error: shortcutsListBox->currentItem()        returned a NULL-Pointer!!!"));
        m_error->show();
        return;
    }
    ConfWin window(item->text(), this);
    if (window.exec() == QDialog::Accepted)
        updateListBox();
}

void ShortcutsTab::delConfwin()
{
    QListWidgetItem *item = shortcutsListBox->currentItem();
    if (!item) {
        showStatus(tr("Please select a File first!"));
        return;
    }
    const QString path = item->text();
    // The file goes first: if it cannot be removed, password and index group stay and the shortcut
    // remains usable.
    if (!delFile(path))
        return;
    ShortcutPasswordStore::remove(path);
    QSettings index(ShortcutRecord::indexPath(), QSettings::IniFormat);
    index.remove(path);
    index.sync();
    updateListBox();
}

bool ShortcutsTab::delFile(const QString &path)
{
    // Also false for a file that no longer exists, which then shows the same error.
    if (QFile::remove(path))
        return true;
    m_error->setText(tr("ERROR: Cannot delete: %1").arg(path));
    m_error->show();
    return false;
}

void ShortcutsTab::processError(QProcess::ProcessError error)
{
    // Shows the number of the QProcess error; a program that could not be started gives 0.
    showStatus(tr("ERROR: plink.exe:   %1 ").arg(int(error)));
}

void ShortcutsTab::processFin(int exitCode, QProcess::ExitStatus status)
{
    Q_UNUSED(status);
    // Exit code 1 is passed over without a message; 0 and the other codes are reported.
    if (exitCode == 0)
        showStatus(tr("plink.exe: normal exit"));
    else if (exitCode != 1)
        showStatus(tr("plink.exe failed"));
    m_process->close();
}

void ShortcutsTab::dispErrToSB()
{
    // Reads the output and drops it, which keeps it from piling up in the process's buffer.
    m_process->readAllStandardError();
}

void ShortcutsTab::dispStdOut()
{
    m_process->readAllStandardOutput();
}

void ShortcutsTab::lookupForIP()
{
    // Returns at once; the answer arrives later through the event loop, and until then addresses()
    // gives the previous text. With this page as context, no answer is delivered after its
    // destruction.
    QHostInfo::lookupHost(QHostInfo::localHostName(), this, &ShortcutsTab::ipLookupResults);
}

void ShortcutsTab::ipLookupResults(QHostInfo info)
{
    // A failed lookup keeps the addresses found earlier.
    if (info.error() != QHostInfo::NoError)
        return;
    localAddresses.clear();
    for (const QHostAddress &address : info.addresses())
        localAddresses += address.toString();
}
