/*
 * Lets the user pick or reset the application font and shows the current one as family and size. A
 * choice takes effect at once: the slot sets the font on QApplication, updates the text line,
 * emits showMessage and calls writeSettings. writeSettings reads the font back from QApplication
 * rather than from the text line, so the font must be set before it is called.
 */
#include "OptionsTab.h"

#include "DisplaySettings.h"
#include "Trace.h"
#include "StoreNames.h"

#include <QApplication>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Has the form of the first two fields of QFont::toString(), because it is compared with text
// built from them.
const QString defaultFont = QStringLiteral("Open Sans Semibold,10");

QPushButton *makeButton(const QString &text, const QString &icon, const QString &colour, QWidget *parent)
{
    auto *button = new QPushButton(QIcon(icon), text, parent);
    button->setIconSize(QSize(53, 37));
    // A button's own style sheet wins over the QPushButton rule that the constructor sets on the
    // whole page.
    button->setStyleSheet(OptionsTab::buttonStyle(colour));
    return button;
}

} // namespace

QString OptionsTab::buttonStyle(const QString &colour)
{
    QString style = QStringLiteral(
        "QPushButton { border-image: url(:pics/BRISEL_11_btn_dialog_blau.png); padding-right: 10; text-align: left; "
        "min-width: 88px; }QPushButton:focus { border-image: url(:pics/BRISEL_11_btn_dialog_gelb.png); outline: none;}"
        "QPushButton:hover { border-image: url(:pics/BRISEL_11_btn_dialog_blau_grau.png);}QPushButton:focus:hover { "
        "border-image: url(:pics/BRISEL_11_btn_dialog_gelb_grau.png);}");
    // Every "blau" is replaced, so "gruen" changes both the normal and the hover picture. The
    // focus pictures contain "gelb" and stay the same for each colour.
    return style.replace(QStringLiteral("blau"), colour);
}

OptionsTab::OptionsTab(QWidget *parent)
    : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setBrush(backgroundRole(), QBrush(Qt::white));
    setPalette(palette);

    auto *group = new QGroupBox(this);
    group->setStyleSheet(QStringLiteral("QGroupBox {border: 0px;}"));
    auto *label = new QLabel(tr("Font : "), group);
    m_select = makeButton(QStringLiteral("&Select"), QStringLiteral(":pics/vor.png"), QStringLiteral("blau"), group);
    m_reset = makeButton(QStringLiteral("&Reset"), QStringLiteral(":pics/loeschen.png"), QStringLiteral("blau"), group);
    m_save = makeButton(QStringLiteral("Save"), QStringLiteral(":pics/ok_gruen.png"), QStringLiteral("gruen"), group);
    // Must follow the button's creation with its text, because setText() replaces or clears a
    // shortcut.
    m_save->setShortcut(QKeySequence(Qt::Key_F12));
    m_close = makeButton(QStringLiteral("&Close"), QStringLiteral(":pics/abbrechen_rot.png"), QStringLiteral("rot"), group);
    // Replaces the Alt+C shortcut that the ampersand in the text had set up.
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    fontLine = new QLineEdit(group);
    // Only typing is blocked; the code can still change the text.
    fontLine->setReadOnly(true);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(fontLine);
    auto *left = new QVBoxLayout;
    left->addLayout(row);
    // The stretch takes the spare height and keeps the font row at the top.
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->setSpacing(5);
    for (QPushButton *button : {m_select, m_reset, m_save, m_close})
        right->addWidget(button);
    auto *columns = new QHBoxLayout(group);
    columns->addLayout(left);
    columns->addLayout(right);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(group);
    setStyleSheet(QStringLiteral("QPushButton { border-image: url(:pics/BRISEL_11_btn_blau.png); padding-bottom: -1; "
                                 "padding-right: 10; text-align: left; height: 36px; min-width: 50px; }"));

    connect(m_select, &QPushButton::clicked, this, &OptionsTab::fontdialog);
    connect(m_reset, &QPushButton::clicked, this, &OptionsTab::reset);
    // Save and Close both just close the page, as fontdialog and reset have already stored the
    // font.
    connect(m_save, &QPushButton::clicked, this, &QWidget::close);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    // toString() puts the family first and the point size second, so "Open Sans Semibold,10,..."
    // is cut to "Open Sans Semibold,10" and marked as default. value() gives an empty string for a
    // missing field instead of failing.
    const QStringList parts = QApplication::font().toString().split(QLatin1Char(','));
    QString text = parts.value(0) + QLatin1Char(',') + parts.value(1);
    if (text == defaultFont)
        text += QStringLiteral("(Default)");
    fontLine->insert(text);
}

QString OptionsTab::fontText() const
{
    // The text may end in the default mark, so it is meant for display and is not a pure font
    // description.
    return fontLine->text();
}

void OptionsTab::fontdialog()
{
    TESK::trace("OptionsTab", "fontdialog", "");
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, QApplication::font(), this, QString(), {});
    // On cancel the font and the text line stay as they are, and writeSettings below stores the
    // current font once more.
    if (accepted) {
        // insert() adds at the cursor, so the old text must be cleared first.
        fontLine->clear();
        QApplication::setFont(chosen);
        fontDescription = chosen.toString();
        fontParts = fontDescription.split(QLatin1Char(','));
        displayText = fontParts.value(0) + QLatin1Char(',') + fontParts.value(1);
        if (displayText != defaultFont) {
            fontLine->insert(displayText);
            emit showMessage(QStringLiteral("Font set to ") + displayText);
        } else {
            fontLine->insert(displayText + QStringLiteral("(Default)"));
            emit showMessage(tr("Font set to default"));
        }
        displayText.clear();
    }
    writeSettings();
}

void OptionsTab::reset()
{
    TESK::trace("OptionsTab", "reset", "");
    fontLine->clear();
    // Family and size must match defaultFont, or the constructor would not mark this font as the
    // default.
    QApplication::setFont(QFont(QStringLiteral("Open Sans Semibold"), 10));
    fontLine->insert(QStringLiteral("Open Sans Semibold,10 (Default)"));
    emit showMessage(tr("Font set to default"));
    writeSettings();
}

void OptionsTab::writeSettings()
{
    TESK::trace("OptionsTab", "writeSettings", "");
    QSettings store(TESK::storeOrganisation(TESK::SettingsStore::Theme),
                    TESK::storeApplication(TESK::SettingsStore::Theme));
    store.setValue(QStringLiteral("font"), QApplication::font().toString());
    // pointSize() is -1 for a font sized in pixels; no display size is saved then.
    const int size = QApplication::font().pointSize();
    // The display size is limited to 6 to 16: a 24 point font is saved here as 16, while the
    // "font" entry above keeps 24.
    if (size > 0)
        TESK::saveDisplaySetting(QStringLiteral("Display/fontSize"), qBound(6, size, 16));
}
