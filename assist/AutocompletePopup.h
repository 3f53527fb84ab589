#pragma once

#include "AutocompleteItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;
class QVBoxLayout;
class ScreenHandler;

// The suggestion list of one autocomplete field: after a pause in typing it asks the field's
// own 4GL program for matches through the background channel and lists them under the field;
// the chosen one goes into the field.
class AutocompletePopup : public QWidget
{
    Q_OBJECT

public:
    explicit AutocompletePopup(QWidget *parent = nullptr);

    void attachToField(QLineEdit *field, const QString &table, ScreenHandler *screenHandler);
    void detach();
    QString generateRequestId() const;

    QLineEdit *field() const;
    QString table() const { return m_table; }
    QString pendingRequestId() const { return m_pendingRequestId; }
    bool isShown() const { return m_shown; }
    QListWidget *list() const { return m_list; }
    QTimer *debounceTimer() const { return m_debounceTimer; }

    static constexpr int minimumCharacters = 2;
    static constexpr int debounceMs = 300;
    static constexpr int maximumResults = 10;
    // How long after the field lost the focus the list goes, unless the pointer is on it.
    static constexpr int focusLossHideMs = 50;

signals:
    void itemSelected(AutocompleteItem item);

public slots:
    void handleResponse(QString requestId, bool success, QJsonObject data);

private slots:
    void onTextChanged(const QString &text);
    void onDebounceTimeout();
    void onItemClicked(QListWidgetItem *item);
    void onItemDoubleClicked(QListWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sendRequest(const QString &searchText);
    void showResults(const QJsonArray &results);
    void selectCurrentItem();
    void moveSelection(int delta);
    void positionPopup();
    void applyTheme();
    void hidePopup();
    void returnToField();
    bool filterFieldKey(QKeyEvent *event);

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_headerLabel = nullptr;
    QListWidget *m_list = nullptr;
    QPointer<QLineEdit> m_field;
    QPointer<ScreenHandler> m_screenHandler;
    QString m_table;
    QString m_pendingRequestId;
    QString m_lastSearch;
    bool m_shown = false;
    QTimer *m_debounceTimer = nullptr;

    static int s_requestCounter;
};
