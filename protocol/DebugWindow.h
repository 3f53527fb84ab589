#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// Shows the protocol traffic in debug mode ("<< " received, ">> " replies) with a search
// forward and backward and a button to clear the view.
class DebugWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DebugWindow(QWidget *parent = nullptr);

    QTextEdit *textView() const { return m_textView; }
    QLineEdit *searchField() const { return m_searchField; }
    QString storedText() const { return m_storedText; }

public slots:
    void debugOut(const QString &debugtext);
    void clear();
    void forwardsearch();
    void backwardsearch();

signals:
    void debugClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QTextEdit *m_textView = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_backwardButton = nullptr;
    QPushButton *m_forwardButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QString m_storedText;
};
