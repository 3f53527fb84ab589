#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class FglForm;
class ScreenHandler;
class QTimer;
class QTreeWidget;

// Stand-in of the open-windows navigator: a tree of the tracked forms grouped by module.
class WindowNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit WindowNavigator(QWidget *parent = nullptr);

    static QString getModuleForForm(FglForm *form, ScreenHandler *handler);
    static void initModuleNames();
    // Module colour (lower case) to module group name.
    static QHash<QString, QString> s_moduleNames;

    QTreeWidget *tree() const { return m_tree; }

public slots:
    void refreshWindowList();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTreeWidget *m_tree;
    QTimer *m_refreshTimer;
};
