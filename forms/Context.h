#pragma once

#include "FglTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// The context of one 4GL dialog level: its fields, options and parked events.
class Context : public QObject
{
    Q_OBJECT

public:
    explicit Context(QObject *parent = nullptr);

    // Field widgets in the order they were added (a deleted widget gives null); a screen
    // array is listed as its TableView.
    QList<QWidget *> fieldList() const;
    void addField(QWidget *field);
    void addScreenRecord(QWidget *table, bool input);

    QWidget *lastFocusWidget() const;
    void setLastFocusWidget(QWidget *widget);

    // Dialog options (ARRLINE, SCRLINE, ARRCOUNT, MAXARRSIZE, NONEWLINES, WRAP, ...); an
    // absent option reads as 0.
    void setOption(QString name, int value);
    int option(const QString &name) const;
    void checkOptions();
    void refreshInputArrayAttributes();
    void screenRecordRowChanged();
    QStringList getScreenRecordValues() const;

    int state = 0;
    // Events held while a nested dialog runs.
    QList<Fgl::Event> parkedEvents;
    // First changed array line (1-based, 0 when none).
    int firstChangedRow = 0;

public slots:
    void focusChanged();

signals:
    void fieldEvent(Fgl::Event event);

private:
    QList<QPointer<QWidget>> m_fields;
    QPointer<QWidget> m_lastFocusWidget;
    QHash<QString, int> m_options;
};
