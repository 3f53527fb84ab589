/*
 * Shows two combo boxes over the same three entries and keeps the chosen positions in the local
 * settings. The constructor preselects each box from its stored index, builds the layout and
 * connects the buttons and their shortcuts. Applying writes nothing here: it emits applyRequested
 * and then closes the window. The writing is in the static storeChoice, which works on whatever
 * boxes it is handed, so a choice reaches the settings only when the receiver of the signal calls
 * it.
 */
#include "OfficeProgramWindow.h"

#include "ButtonStyle.h"
#include "Settings.h"
#include "ThemeColors.h"

#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The stored value is the item's index; no integer, "-1" (absent) and an index of no item
// select the first.
int programIndex(const char *key)
{
    bool ok = false;
    const int value = TESK::readSettingsFromLocalIni(QString(), QString::fromLatin1(key)).toInt(&ok);
    // The bound 2 is the last index of the three entries in the constructor's list. A stored "2"
    // gives 2, while "3" or "abc" gives 0. A longer list needs a higher bound, or its new entries
    // would never be preselected.
    return ok && value >= 0 && value <= 2 ? value : 0;
}

} // namespace

OfficeProgramWindow::OfficeProgramWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("officeProgramWindow"));
    // Closing deletes the window, so it must be created with new, and the boxes the accessors
    // return go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    if (ThemeColors::isDarkMode()) {
        setStyleSheet(QStringLiteral("background-color: %1;").arg(ThemeColors::backgroundColor().name()));
    } else {
        QPalette windowPalette = palette();
        windowPalette.setBrush(QPalette::Window, QBrush(Qt::white));
        setPalette(windowPalette);
        // A child widget does not paint its Window brush by itself; without this the white would
        // not show when the window has a parent that contains it.
        setAutoFillBackground(true);
    }

    // The position of an entry is what gets stored, so reordering the list would change the
    // meaning of saved settings.
    const QStringList programs{QStringLiteral("Bitte wählen"), QStringLiteral("Microsoft Office"),
                               QStringLiteral("Open/Libre Office")};
    m_tableBox = new QComboBox(this);
    m_tableBox->setObjectName(QStringLiteral("tableProgramBox"));
    m_tableBox->addItems(programs);
    m_tableBox->setCurrentIndex(programIndex("stdTableProg"));
    m_documentBox = new QComboBox(this);
    m_documentBox->setObjectName(QStringLiteral("documentProgramBox"));
    m_documentBox->addItems(programs);
    m_documentBox->setCurrentIndex(programIndex("stdDocumentProg"));

    auto *cancel = new QPushButton(tr("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("officeCancelButton"));
    ButtonStyle::applyStyle(cancel, ButtonStyle::Cancel, QStringLiteral(":pics/svg/nein.svg"), 120);
    auto *cancelAction = new QAction(tr("&Cancel"), cancel);
    // A button has room for one shortcut of its own; the action attached to it carries several.
    cancelAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Q)});
    cancel->addAction(cancelAction);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cancelAction, &QAction::triggered, this, &QWidget::close);

    auto *apply = new QPushButton(tr("&Apply"), this);
    apply->setObjectName(QStringLiteral("officeApplyButton"));
    ButtonStyle::applyStyle(apply, ButtonStyle::Ok, QStringLiteral(":pics/svg/ja.svg"), 120);
    auto *applyAction = new QAction(tr("&Apply"), apply);
    // Key_Enter is the key of the numeric keypad, Key_Return the one of the main block.
    applyAction->setShortcuts({QKeySequence(Qt::Key_F12), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    apply->addAction(applyAction);
    auto applyAndClose = [this] {
        // Emitted before closing, so a directly connected receiver can still read both boxes.
        emit applyRequested();
        close();
    };
    connect(apply, &QPushButton::clicked, this, applyAndClose);
    connect(applyAction, &QAction::triggered, this, applyAndClose);

    auto *textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("Textdocument:"), this));
    textRow->addWidget(m_documentBox);
    auto *tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(QStringLiteral("Tabledocument:"), this));
    tableRow->addWidget(m_tableBox);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(apply);
    buttonRow->addWidget(cancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Please choose an Office installation: "), this));
    column->addLayout(textRow);
    column->addLayout(tableRow);
    column->addLayout(buttonRow);
}

bool OfficeProgramWindow::storeChoice(const QComboBox *tableBox, const QComboBox *documentBox)
{
    // Both writes run before their results are combined; joined in one && expression, a failed
    // first write would skip the second.
    const bool table = TESK::saveSettingsToLocalIni(QString(), QStringLiteral("stdTableProg"),
                                                    QString::number(tableBox->currentIndex()));
    const bool document = TESK::saveSettingsToLocalIni(QString(), QStringLiteral("stdDocumentProg"),
                                                       QString::number(documentBox->currentIndex()));
    return table && document;
}
