#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLineEdit;
class QTableWidget;
class QWidget;

// Editor of the system's hosts file: the file as a table of address, host names and comments
// (comment lines hidden but kept), new entries typed part by part, the table written back.
class HostsData : public QDialog
{
    Q_OBJECT

public:
    // hostsPath empty: the system's file (checkOS()).
    explicit HostsData(QWidget *parent, const QString &hostsPath = QString());
    ~HostsData() override;

    // One line cut into tokens at white space; the line's last character always ends a token.
    static QStringList tokens(const QString &line);

    QTableWidget *table() const { return m_table; }
    // The entry dialog opened last, or null.
    QDialog *entryDialog() const { return m_entryDialog; }
    QLineEdit *ipv4Part(int index) const;
    QLineEdit *ipv6Group(int index) const;
    QLineEdit *hostNamesEdit() const { return m_hostNames; }
    QLineEdit *commentEdit() const { return m_comment; }

public slots:
    void addHost();
    void writeHost();
    void readHost();
    void saveHost();
    void checkipv4();
    void checkipv6();
    QString checkOS();

private:
    QPointer<QLineEdit> m_ipv4[4];
    QString m_hostsPath;
    QPointer<QLineEdit> m_ipv6[8];
    QPointer<QLineEdit> m_hostNames;
    QPointer<QLineEdit> m_comment;
    QTableWidget *m_table = nullptr;
    QPointer<QWidget> m_ipv4Pane;
    QPointer<QWidget> m_ipv6Pane;
    bool m_ipv4Kind = true;
    QPointer<QDialog> m_entryDialog;
};
