#pragma once

#include <QWidget>

class QComboBox;

// The choice of the desktop office programs for table and text documents, as the login
// window's menu and the 4GL program both offer it. Apply hands the two choices to the owner
// (applyRequested) and closes the window; Cancel closes it without storing.
class OfficeProgramWindow : public QWidget
{
    Q_OBJECT

public:
    // Preselects the boxes from stdTableProg and stdDocumentProg of the local settings.
    explicit OfficeProgramWindow(QWidget *parent = nullptr);

    QComboBox *tableProgramBox() const { return m_tableBox; }
    QComboBox *documentProgramBox() const { return m_documentBox; }

    // Writes the two boxes' indexes under stdTableProg and stdDocumentProg; false when a write
    // failed.
    static bool storeChoice(const QComboBox *tableBox, const QComboBox *documentBox);

signals:
    void applyRequested();

private:
    QComboBox *m_tableBox;
    QComboBox *m_documentBox;
};
