/*
 * Collects protocol text in one string and shows it in a searchable, read-only view. The string is
 * the lasting copy: debugOut() adds to it whether or not the dialog is open, while the view is
 * filled on show and emptied on close. Both searches move the view's own cursor, so each click
 * goes on from the last match.
 */
#include "DebugWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

DebugWindow::DebugWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Protocol"));
    resize(800, 500);

    m_layout = new QVBoxLayout(this);
    m_textView = new QTextEdit(this);
    m_textView->setReadOnly(true);
    m_layout->addWidget(m_textView);

    auto *searchRow = new QHBoxLayout;
    m_searchField = new QLineEdit(this);
    m_backwardButton = new QPushButton(tr("Backward"), this);
    m_forwardButton = new QPushButton(tr("Forward"), this);
    m_clearButton = new QPushButton(tr("Clear"), this);
    // Return in the search field clicks the default button, so it searches backward.
    m_backwardButton->setDefault(true);
    searchRow->addWidget(m_searchField);
    searchRow->addWidget(m_backwardButton);
    searchRow->addWidget(m_forwardButton);
    searchRow->addWidget(m_clearButton);
    m_layout->addLayout(searchRow);

    connect(m_backwardButton, SIGNAL(clicked()), this, SLOT(backwardsearch()));
    connect(m_forwardButton, SIGNAL(clicked()), this, SLOT(forwardsearch()));
    connect(m_clearButton, SIGNAL(clicked()), this, SLOT(clear()));
}

void DebugWindow::debugOut(const QString &debugtext)
{
    m_storedText += debugtext;
    if (isVisible())
        m_textView->append(debugtext);
}

void DebugWindow::clear()
{
    m_textView->clear();
    m_storedText.clear();
}

void DebugWindow::forwardsearch()
{
    const QString text = m_searchField->text();
    if (text.isEmpty() || m_textView->find(text))
        return;
    // Wrap to the first occurrence, but only when there is one.
    if (m_textView->find(text, QTextDocument::FindBackward)) {
        // The match just found only proved that one exists; the search restarts from the top.
        m_textView->moveCursor(QTextCursor::Start);
        m_textView->find(text);
    }
}

void DebugWindow::backwardsearch()
{
    const QString text = m_searchField->text();
    if (text.isEmpty() || m_textView->find(text, QTextDocument::FindBackward))
        return;
    if (m_textView->find(text)) {
        m_textView->moveCursor(QTextCursor::End);
        m_textView->find(text, QTextDocument::FindBackward);
    }
}

void DebugWindow::showEvent(QShowEvent *event)
{
    // Replaces the view's content, so text appended before a repeated show is not doubled.
    m_textView->setPlainText(m_storedText);
    QDialog::showEvent(event);
}

void DebugWindow::closeEvent(QCloseEvent *event)
{
    // Only the view is emptied; m_storedText survives for the next show, unlike in clear().
    m_textView->clear();
    QDialog::closeEvent(event);
    emit debugClose();
}
