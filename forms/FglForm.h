#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

// Stand-in of the form window of one 4GL window, with what the protocol engine and the screen
// handler use of it. It has no layout, fields or tables of its own: tests and the screen
// handler stand-in fill the few values the callers read.
class FglForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList lastTableDrop READ lastTableDrop WRITE setLastTableDrop)
    Q_PROPERTY(QStringList lastGanttDrop READ lastGanttDrop WRITE setLastGanttDrop)

public:
    explicit FglForm(QWidget *parent = nullptr);

    // Table name, 1-based row and column name of the current screen-array cell;
    // "", "0", "" when the form shows no screen array in a table.
    QStringList currentCellReference() const;
    void setCurrentCellReference(const QStringList &reference);

    // Source cell reference followed by target cell reference of the last table cell drop.
    QStringList lastTableDrop() const;
    void setLastTableDrop(const QStringList &drop);
    // Row and the two time values of the last Gantt bar drop.
    QStringList lastGanttDrop() const;
    void setLastGanttDrop(const QStringList &drop);

    // Id of the field with that name ("name[3]" looks up "name"), -1 when there is none.
    int findFieldIdByName(QString name) const;
    void addField(const QString &name, int id);

    void checkState();
    void checkActions();
    int stateChecks() const { return m_stateChecks; }
    int actionChecks() const { return m_actionChecks; }

    // Form name and numeric window id given by the screen handler at creation.
    QString formName() const { return m_formName; }
    void setFormName(const QString &name);
    int windowId() const { return m_windowId; }
    void setWindowId(int id) { m_windowId = id; }

    // Armed while the runtime waits for the user's next event; a reply sent while the form is
    // not armed is held until the next WAITFOREVENT.
    bool isWaitingForResponse() const { return m_waitingForResponse; }
    void setWaitingForResponse(bool waiting) { m_waitingForResponse = waiting; }

private:
    QStringList m_currentCell;
    QStringList m_lastTableDrop;
    QStringList m_lastGanttDrop;
    QHash<QString, int> m_fieldIds;
    QString m_formName;
    int m_windowId = 0;
    int m_stateChecks = 0;
    int m_actionChecks = 0;
    bool m_waitingForResponse = false;
};
