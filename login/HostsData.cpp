/*
 * Shows a hosts file as a table and writes changes back to it. readHost() turns each line into
 * address, name and comment cells, saveHost() writes all rows over the file, and writeHost()
 * appends one entry typed into a second dialog that addHost() builds. After a successful write the
 * file is read again, so the table shows what is on disk. The input fields of the second dialog
 * are members, shared by addHost(), the two address kind switches and writeHost().
 */
#include "HostsData.h"
#include "LoginLogging.h"

#include "Dialog.h"
#include "Trace.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int columnCount = 3;

// The validator must match the whole text, so the patterns need no anchors. It only blocks what
// can no longer become a match: a half-typed part stays in the field, which is why writeHost()
// checks the address again.
QLineEdit *partEdit(QWidget *parent, const char *pattern)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), edit));
    return edit;
}

} // namespace

HostsData::HostsData(QWidget *parent, const QString &hostsPath)
    : QDialog(parent)
{
    TESK::trace("HostsData", "HostsData", "QWidget *parent");
    // Set before readHost() runs below. A caller can pass another file in place of the system's
    // one.
    m_hostsPath = hostsPath.isEmpty() ? checkOS() : hostsPath;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<h2>Host Data</h2>"), this));
    layout->addWidget(
        new QLabel(tr("<b>NOTE :</b> If you are not logged in as admin/root <br> you cannot edit these settings"), this));
    m_table = new QTableWidget(this);
    m_table->setColumnCount(columnCount);
    m_table->setHorizontalHeaderLabels({tr("IP-Adress"), tr("Host-Name"), tr("Comments")});
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    auto *add = new QPushButton(tr("Add Host"), this);
    auto *save = new QPushButton(tr("Save Hosts Data"), this);
    layout->addWidget(add);
    layout->addWidget(save);
    connect(add, &QPushButton::clicked, this, &HostsData::addHost);
    connect(save, &QPushButton::clicked, this, &HostsData::saveHost);

    // Needs the finished table, so it comes after the layout is built.
    readHost();
    setWindowTitle(tr("TESK - Hosts Settings"));
    move(QCursor::pos());
    show();
}

HostsData::~HostsData() = default;

QString HostsData::checkOS()
{
    TESK::trace("HostsData", "checkOS", "");
    return QStringLiteral("/etc/hosts");
}

// Null for an index outside 0 to 3, and also while no entry dialog has been built.
QLineEdit *HostsData::ipv4Part(int index) const
{
    return index >= 0 && index < 4 ? m_ipv4[index].data() : nullptr;
}

QLineEdit *HostsData::ipv6Group(int index) const
{
    return index >= 0 && index < 8 ? m_ipv6[index].data() : nullptr;
}

QStringList HostsData::tokens(const QString &line)
{
    QStringList result;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // The last character closes the token whatever it is, so a trailing blank stays part of
        // the last token: "a b " gives "a" and "b ". A line of one blank gives the token " ",
        // which saveHost() skips.
        if (i == line.size() - 1) {
            current += c;
            result << current;
            current.clear();
        } else if (c.isSpace()) {
            if (!current.isEmpty())
                result << current;
            current.clear();
        } else {
            current += c;
        }
    }
    return result;
}

void HostsData::readHost()
{
    TESK::trace("HostsData", "readHost", "");
    QFile file(m_hostsPath);
    // If the file cannot be opened, the table keeps what it showed before.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QList<QStringList> rows;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QStringList lineTokens = tokens(stream.readLine());
        // Empty lines get no row, and so saveHost() does not write them back.
        if (!lineTokens.isEmpty())
            rows << lineTokens;
    }
    file.close();

    // Everything in the table is replaced, edits not yet saved included.
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        QString cells[columnCount];
        int column = 0;
        const QStringList &rowTokens = rows.at(row);
        for (qsizetype i = 0; i < rowTokens.size(); ++i) {
            const QString &token = rowTokens.at(i);
            const bool comment = token.startsWith(QLatin1Char('#'));
            // The first two tokens and every later comment start a cell; the rest, and what
            // would need a fourth column, join the cell before.
            if ((i < 2 || comment) && column < columnCount)
                cells[column++] = token;
            else
                cells[column - 1] += QStringLiteral("    ") + token;
        }
        for (int c = 0; c < columnCount; ++c)
            m_table->setItem(row, c, new QTableWidgetItem(cells[c]));
        // Comment lines are hidden, not dropped, because saveHost() builds the whole file from the
        // table and would lose them otherwise. The flag is set for every row, as a row hidden
        // before the reload may now hold an entry.
        m_table->setRowHidden(row, rowTokens.first().startsWith(QLatin1Char('#')));
    }
}

// Walks all rows, hidden ones too, and joins the filled cells with a blank after each. A row
// without text becomes an empty line.
void HostsData::saveHost()
{
    TESK::trace("HostsData", "saveHost", "");
    QByteArray text;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int c = 0; c < columnCount; ++c) {
            const QTableWidgetItem *item = m_table->item(row, c);
            if (item && !item->text().isEmpty() && item->text() != QLatin1String(" "))
                text += item->text().toUtf8() + ' ';
        }
        text += '\n';
    }
    // Replaced whole or left as it was (unbuffered: a buffered write cut short by a full disk
    // would still commit); a file whose folder we may not write is written in place.
    QSaveFile file(m_hostsPath);
    file.setDirectWriteFallback(true);
    // The checks stop at the first failure, so after a short write commit() is not called.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size()
        || !file.commit()) {
        qCWarning(lcLogin, "HostsData: cannot write %s: %s", qPrintable(m_hostsPath), qPrintable(file.errorString()));
        fflush(stderr);
        // Returns without reading the file again, so the edits stay in the table for another try.
        return;
    }
    readHost();
}

void HostsData::addHost()
{
    TESK::trace("HostsData", "addHost", "");
    // Tested before anything is asked, so the user does not fill in an entry that cannot be
    // stored. A file that does not exist counts as not writable too.
    if (!QFileInfo(m_hostsPath).isWritable()) {
        auto *dialog = new Dialog(tr("Warning"), tr("Please start the TESK with adminstrator privileges to edit the hosts file."),
                                  QStringLiteral("dialog"), QStringLiteral("stop"), nullptr, Qt::WindowFlags(), false);
        // The dialog has no parent that would delete it, so it has to delete itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
        connect(dialog->getAction(QStringLiteral("OK")), &QAction::triggered, dialog, &QWidget::close);
        dialog->show();
        return;
    }

    // Shown without blocking, so this method returns before anything is typed. The input reaches
    // writeHost() through the member pointers set below.
    auto *entry = new QDialog(this);
    m_entryDialog = entry;
    auto *layout = new QVBoxLayout(entry);
    auto *kinds = new QHBoxLayout;
    auto *ipv4 = new QRadioButton(QStringLiteral("Select IPv4"), entry);
    auto *ipv6 = new QRadioButton(QStringLiteral("Select IPv6"), entry);
    ipv4->setChecked(true);
    kinds->addWidget(ipv4);
    kinds->addWidget(ipv6);
    layout->addLayout(kinds);
    connect(ipv4, &QRadioButton::clicked, this, &HostsData::checkipv4);
    connect(ipv6, &QRadioButton::clicked, this, &HostsData::checkipv6);
    layout->addWidget(new QLabel(tr("IP-Address :"), entry));

    auto *panes = new QHBoxLayout;
    m_ipv4Pane = new QWidget(entry);
    auto *ipv4Row = new QHBoxLayout(m_ipv4Pane);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            ipv4Row->addWidget(new QLabel(QStringLiteral("<b>.</b>"), m_ipv4Pane));
        m_ipv4[i] = partEdit(m_ipv4Pane, "25[0-4]|2[0-4][0-9]|[01]?[0-9][0-9]");
        ipv4Row->addWidget(m_ipv4[i]);
    }
    m_ipv6Pane = new QWidget(entry);
    auto *ipv6Row = new QHBoxLayout(m_ipv6Pane);
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            ipv6Row->addWidget(new QLabel(QStringLiteral("<b>:</b>"), m_ipv6Pane));
        m_ipv6[i] = partEdit(m_ipv6Pane, "[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]");
        ipv6Row->addWidget(m_ipv6[i]);
    }
    panes->addWidget(m_ipv4Pane);
    panes->addWidget(m_ipv6Pane);
    layout->addLayout(panes);

    layout->addWidget(new QLabel(tr("Hostnames :"), entry));
    m_hostNames = new QLineEdit(entry);
    layout->addWidget(m_hostNames);
    layout->addWidget(new QLabel(tr("Comments :"), entry));
    m_comment = new QLineEdit(entry);
    layout->addWidget(m_comment);
    auto *add = new QPushButton(tr("Add Host"), entry);
    layout->addWidget(add);
    connect(add, &QPushButton::clicked, this, &HostsData::writeHost);

    // Checking a radio button in code does not emit clicked, so the switch is called directly to
    // set the address kind and hide the IPv6 pane.
    checkipv4();
    entry->setWindowTitle(tr("TESK - Add Host"));
    entry->move(QCursor::pos());
    entry->show();
}

// Sets the flag by which writeHost() chooses between the four decimal fields and the eight
// hexadecimal ones. Text in the hidden pane is kept but not used.
void HostsData::checkipv4()
{
    TESK::trace("HostsData", "checkipv4", "");
    m_ipv4Kind = true;
    if (m_ipv6Pane)
        m_ipv6Pane->hide();
    if (m_ipv4Pane)
        m_ipv4Pane->show();
}

void HostsData::checkipv6()
{
    TESK::trace("HostsData", "checkipv6", "");
    m_ipv4Kind = false;
    if (m_ipv4Pane)
        m_ipv4Pane->hide();
    if (m_ipv6Pane)
        m_ipv6Pane->show();
}

void HostsData::writeHost()
{
    TESK::trace("HostsData", "writeHost", "");
    QStringList parts;
    const int count = m_ipv4Kind ? 4 : 8;
    for (int i = 0; i < count; ++i) {
        QLineEdit *edit = m_ipv4Kind ? m_ipv4[i].data() : m_ipv6[i].data();
        // A field that no longer exists counts as empty, and the check below then refuses the
        // entry.
        parts << (edit ? edit->text() : QString());
    }
    const QString address = parts.join(m_ipv4Kind ? QStringLiteral(".") : QStringLiteral(":"));
    const QString names = m_hostNames ? m_hostNames->text() : QString();
    // A line the system would misread (no address, a half-typed part, no name) is not written.
    QHostAddress parsed;
    // Empty parts are looked for separately because an address can be valid without one of them:
    // the groups 1, nothing, 2, 3, 4, 5, 6, 7 join to "1::2:3:4:5:6:7", which parses as IPv6. The
    // protocol has to fit the chosen kind as well.
    const bool complete = !parts.contains(QString()) && parsed.setAddress(address)
                          && parsed.protocol() == (m_ipv4Kind ? QAbstractSocket::IPv4Protocol
                                                              : QAbstractSocket::IPv6Protocol)
                          && !names.trimmed().isEmpty();
    // The entry dialog stays open, so the input can be completed and sent again.
    if (!complete) {
        qCWarning(lcLogin, "HostsData: entry not added: it needs a complete address and a host name");
        fflush(stderr);
        return;
    }
    QFile file(m_hostsPath);
    if (!file.open(QIODevice::Append))
        return;
    const QString entry = QLatin1Char('\n') + address + QStringLiteral("  ") + names + QStringLiteral("  #")
                          + (m_comment ? m_comment->text() : QString());
    file.write(entry.toUtf8());
    // Closed first, so the buffered text is in the file when readHost() opens it again.
    file.close();
    readHost();
    // When the button triggered the call, its window is the entry dialog. A direct call has no
    // sender, so the remembered dialog is closed.
    if (auto *button = qobject_cast<QWidget *>(sender()))
        button->window()->close();
    else if (m_entryDialog)
        m_entryDialog->close();
}
