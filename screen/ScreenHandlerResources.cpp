// Resource lists of a 4GL program: icon and shortcut tables, area colours, the documents kept
// for new windows, form texts, and the process-wide cache of the built-in resource documents.
#include "ScreenHandler.h"
#include "ScreenLogging.h"

#include "Action.h"
#include "Actions.h"
#include "FglForm.h"
#include "FieldLooks.h"
#include "MenuButtons.h"
#include "SVGRenderer.h"
#include "ThemeColors.h"
#include "XML2Style.h"
#include "XmlParser.h"
#include "followTheme.h"

#include <QDomDocument>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QMutexLocker>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <cstdio>

namespace {

// What stands for a form that was refused: an empty one, so that DISPLAY FORM shows it empty
// instead of reporting a missing form.
QString refusedForm()
{
    return QStringLiteral("<Form/>");
}

// The built-in documents, read at most once per process (GUI thread only).
QDomDocument cachedResourceDom(const QString &path)
{
    static QHash<QString, QDomDocument> cache;
    auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return it.value();
    QDomDocument doc;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        doc.setContent(file.readAll());
    cache.insert(path, doc);
    return doc;
}

// An F-key button's picture: the built-in symbol in white on the theme's F-key colour. The
// symbols are built in, so one rendering per colour and font serves every later window.
QPixmap fKeyPicture(const QString &stem)
{
    const QString background = ThemeColors::buttonFKey().name();
    const QString key = QStringLiteral("fkey:%1:%2:%3").arg(stem, background, QFont().key());
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    SVGRenderer renderer(QStringLiteral(":pics/svg/%1.svg").arg(stem), QSize(40, 40));
    renderer.setBackground(background);
    renderer.setColor(QStringLiteral("white"));
    picture = renderer.getImage();
    if (!picture.isNull())
        QPixmapCache::insert(key, picture);
    return picture;
}

// The stem of an icon name: without a ".png" or ".svg" ending.
QString iconStem(const QString &icon, Qt::CaseSensitivity sensitivity)
{
    if (icon.endsWith(QLatin1String(".png"), sensitivity) || icon.endsWith(QLatin1String(".svg"), sensitivity))
        return icon.left(icon.size() - 4);
    return icon;
}

bool builtInSvgExists(const QString &stem)
{
    return MenuButtons::pictureExists(QStringLiteral(":pics/svg/%1.svg").arg(stem));
}

// The form style sheet every window gets, one text per theme, built once.
const QString &defaultFormStyleSheet()
{
    static QString light;
    static QString dark;
    static bool lightBuilt = false;
    static bool darkBuilt = false;
    const bool isDark = ThemeColors::isDarkMode();
    QString &text = isDark ? dark : light;
    bool &built = isDark ? darkBuilt : lightBuilt;
    if (!built) {
        XML2Style converter;
        converter.readXML(cachedResourceDom(QStringLiteral(":/styles/default_tesk4.4st")));
        text = converter.getStyleSheet() + FieldLooks::rules();
        built = true;
    }
    return text;
}

} // namespace

void ScreenHandler::readResourceList(const QDomDocument &doc, QList<QPair<QString, IconEntry>> &icons,
                                     QList<QPair<QString, QString>> &shortcuts)
{
    for (QDomElement element = doc.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString name = element.attribute(QStringLiteral("name"));
        const QString text = element.attribute(QStringLiteral("text"));
        const QString key = name.isEmpty() ? text : name;
        if (element.tagName() == QLatin1String("Icon"))
            icons.append({key, IconEntry{text, element.attribute(QStringLiteral("icon"))}});
        else if (element.tagName() == QLatin1String("Shortcut"))
            shortcuts.append({key, element.attribute(QStringLiteral("shortcut"))});
    }
}

void ScreenHandler::parseXmlFile(QDomDocument doc)
{
    // Parsed outside the lock; only the filing is guarded.
    QList<QPair<QString, IconEntry>> icons;
    QList<QPair<QString, QString>> shortcuts;
    readResourceList(doc, icons, shortcuts);
    // Filed into copies that replace the tables: a reader may still hold the old ones (the
    // accessors hand out copies), and implicitly shared data is never changed in place while
    // another thread reads it.
    QMutexLocker locker(&m_resourceMutex);
    QHash<QString, IconEntry> iconTable = m_iconTable;
    QHash<QString, QString> shortcutTable = m_shortcutTable;
    for (const auto &icon : std::as_const(icons))
        iconTable.insert(icon.first, icon.second);
    for (const auto &shortcut : std::as_const(shortcuts))
        shortcutTable.insert(shortcut.first, shortcut.second);
    m_iconTable = iconTable;
    m_shortcutTable = shortcutTable;
}

void ScreenHandler::clearmenuCommands()
{
    QMutexLocker locker(&m_resourceMutex);
    m_iconTable.clear();
}

QHash<QString, ScreenHandler::IconEntry> ScreenHandler::iconTable() const
{
    QMutexLocker locker(&m_resourceMutex);
    return m_iconTable;
}

QHash<QString, QString> ScreenHandler::shortcutTable() const
{
    QMutexLocker locker(&m_resourceMutex);
    return m_shortcutTable;
}

void ScreenHandler::loadBuiltInResourceLists()
{
    bool iconsEmpty = false;
    bool shortcutsEmpty = false;
    {
        QMutexLocker locker(&m_resourceMutex);
        iconsEmpty = m_iconTable.isEmpty();
        shortcutsEmpty = m_shortcutTable.isEmpty();
    }
    if (iconsEmpty)
        parseXmlFile(cachedResourceDom(QStringLiteral(":/styles/tesk.4id")));
    if (shortcutsEmpty)
        parseXmlFile(cachedResourceDom(QStringLiteral(":/styles/tesk.4sc")));
}

QString ScreenHandler::resolveIcon(const QString &icon) const
{
    const QString stem = iconStem(icon, Qt::CaseInsensitive);
    return builtInSvgExists(stem) ? stem + QStringLiteral(".svg") : icon;
}

QString ScreenHandler::getIconForCommand(QString const &text) const
{
    const QHash<QString, IconEntry> icons = iconTable();
    auto it = icons.constFind(text);
    if (it == icons.constEnd()) {
        for (it = icons.constBegin(); it != icons.constEnd(); ++it) {
            if (it.key().compare(text, Qt::CaseInsensitive) == 0)
                break;
        }
    }
    if (it == icons.constEnd() || it->icon.isEmpty())
        return QString();
    return resolveIcon(it->icon);
}

QString ScreenHandler::getShortcutForText(const QString &text) const
{
    QMutexLocker locker(&m_resourceMutex);
    return m_shortcutTable.value(text);
}

void ScreenHandler::setIconForCommand(QString text)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    if (!form->actionDefaults())
        form->setActionDefaults(new Actions(this));
    const QHash<QString, IconEntry> icons = iconTable();
    if (!icons.contains(text))
        return;
    const IconEntry entry = icons.value(text);
    auto *action = new Action(text.toLower(), entry.text, form);
    const QString stem = iconStem(entry.icon, Qt::CaseSensitive);
    if (!entry.icon.isEmpty() && builtInSvgExists(stem)) {
        action->setIcon(QIcon(fKeyPicture(stem)));
    } else {
        action->setImage(entry.icon);
    }
    const QHash<QString, QString> shortcuts = shortcutTable();
    if (shortcuts.contains(text) && text != QLatin1String("cancel"))
        action->setAcceleratorName(shortcuts.value(text));
    if (shortcuts.contains(entry.text))
        action->setAcceleratorName2(shortcuts.value(entry.text));
    form->addFormAction(action);
}

void ScreenHandler::checkColors()
{
    for (const QPointer<FglForm> &form : std::as_const(m_window.ql_forms)) {
        if (!form || form->formName().isEmpty())
            continue;
        const QString colour = m_areaColours.value(form->formName());
        if (!colour.isEmpty())
            form->showColorBar(colour);
    }
}

void ScreenHandler::showProtocolError(const QString &message, int line, int column, const QString &text)
{
    MsgBox(QStringLiteral("Protocol Error"),
           message + QStringLiteral("\nLine:") + QString::number(line) + QStringLiteral("\nColumn")
               + QString::number(column) + QStringLiteral("\n\nProtocol : \n") + text,
           QStringLiteral("Warning"), QStringLiteral("Ok"), QStringLiteral("Ok"), 0);
}

QDomDocument ScreenHandler::parseResourceText(const QString &text)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(text, &message, &line, &column))
        showProtocolError(message, line, column, text);
    return doc;
}

void ScreenHandler::handleXMLColors(QString text)
{
    const QDomDocument doc = parseResourceText(text);
    const QDomElement forms = doc.firstChild().toElement();
    if (!forms.isNull() && forms.tagName().toUpper() == QLatin1String("FORMS")) {
        for (QDomElement element = forms.firstChildElement(); !element.isNull();
             element = element.nextSiblingElement()) {
            if (element.tagName().toUpper() == QLatin1String("FORM"))
                m_areaColours.insert(element.attribute(QStringLiteral("name")),
                                     element.attribute(QStringLiteral("color")));
        }
    }
    checkColors();
}

void ScreenHandler::handleXMLActions(QString text)
{
    const QDomDocument doc = parseResourceText(text);
    int slot = 2;
    for (int i = 0; i < 2; ++i) {
        if (m_actionDefaultDocs[i].isNull()) {
            slot = i;
            break;
        }
    }
    m_actionDefaultDocs[slot] = doc;
}

QDomDocument ScreenHandler::actionDefaultsDocument(int slot) const
{
    return slot >= 0 && slot < 3 ? m_actionDefaultDocs[slot] : QDomDocument();
}

void ScreenHandler::handleXMLToolBar(QString text)
{
    QDomDocument doc;
    doc.setContent(text);
    m_toolBarDoc = doc;
}

void ScreenHandler::handleXMLStartMenu(QString text)
{
    QDomDocument doc;
    doc.setContent(text);
    if (getCurrForm() < 0) {
        m_startMenuDoc = doc;
        return;
    }
    FglForm *form = m_window.p_fglform.data();
    if (!form) {
        m_startMenuDoc = doc;
        return;
    }
    if (form->isDummy())
        return;
    form->setStartMenu(doc);
    m_startMenuDoc = doc;
}

QDomDocument ScreenHandler::takeStartMenuDocument()
{
    QDomDocument doc = m_startMenuDoc;
    m_startMenuDoc = QDomDocument();
    return doc;
}

void ScreenHandler::handleXMLStyles(QString text)
{
    const QDomDocument doc = parseResourceText(text);
    m_styleDoc = doc;
}

void ScreenHandler::setStylesheetFile(QString stylesheetFile)
{
    m_window.qs_stylesheetFile = stylesheetFile;
    QFile file(stylesheetFile);
    if (!file.open(QIODevice::ReadOnly))
        qCWarning(lcScreen, "Cannot open file: %s", qPrintable(stylesheetFile));
    handleXMLStyles(QString::fromUtf8(file.isOpen() ? file.readAll() : QByteArray()));
}

void ScreenHandler::handleIconFile(QDomDocument doc)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    // The old registry stays with its parent; its actions belong to the form.
    form->setActionDefaults(new Actions(form));
    form->actionDefaults()->parseFile(doc);
}

void ScreenHandler::handleShortcutsFile(QDomDocument doc)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    if (!form->actionDefaults())
        form->setActionDefaults(new Actions(form));
    form->actionDefaults()->parseFile(doc);
}

void ScreenHandler::handleXMLForm(QString formName, QString xmlFormString, bool openWindow)
{
    m_formDocuments.remove(formName);
    // A form nested beyond any real one is kept empty: parsing it alone took longer with every
    // level, and a later DISPLAY FORM would read it again.
    if (XmlParser::nestingRefused(xmlFormString, formName))
        xmlFormString = refusedForm();
    m_formTexts.insert(formName, xmlFormString.toUtf8());
    if (!openWindow || !m_window.p_fglform)
        return;
    QDomDocument doc;
    doc.setContent(xmlFormString);
    m_window.p_fglform->setFormLayout(doc);
}

void ScreenHandler::handleAubitForm(QString formName, QString xmlFormString, bool openWindow)
{
    // The layout reads both kinds alike; only the recorded name tells them apart.
    handleXMLForm(formName, xmlFormString, openWindow);
}

void ScreenHandler::handleAubitFormDocument(QString formName, QDomDocument document)
{
    // Written out by the DOM's recursive save (below, and for a later DISPLAY FORM), a form
    // nested beyond any real one would overflow the stack: it is kept, and laid out, empty.
    if (XmlParser::nestingRefused(document)) {
        document = QDomDocument();
        document.setContent(refusedForm());
    }
    // Only a later DISPLAY FORM reads the form's text, and the layout leaves the document as it
    // came. Writing the text of a thousand fields takes some 10 ms, and freeing the document
    // some 12 ms: both wait for the input's first reply (sendReply), or a second when none
    // follows; a timer of a millisecond still fired before that reply.
    m_formTexts.remove(formName);
    m_windowless.store(false, std::memory_order_release);
    m_formDocuments.insert(formName, document);
    if (m_window.p_fglform) {
        parkForLayout(m_window.p_fglform, this);
        m_window.p_fglform->setFormLayout(document);
    }
    QTimer::singleShot(1000, this, &ScreenHandler::writeFormTexts);
}

void ScreenHandler::writeFormTexts()
{
    for (auto it = m_formDocuments.cbegin(); it != m_formDocuments.cend(); ++it)
        m_formTexts.insert(it.key(), it.value().toByteArray(1));
    m_formDocuments.clear();
}

void ScreenHandler::applyResourceDocuments(FglForm *form)
{
    if (!form)
        return;
    loadBuiltInResourceLists();
    // The built-in sheet of the theme in force; after a theme change the other one, unless the
    // form's sheet was replaced meanwhile.
    const auto applied = std::make_shared<QString>();
    QPointer<FglForm> guarded(form);
    followThemeFirst(form, [guarded, applied] {
        if (!guarded || (!applied->isNull() && guarded->intendedStyleSheet() != *applied))
            return;
        *applied = defaultFormStyleSheet();
        guarded->setStyleSheetOnArrival(*applied);
    });
    form->setActions(m_actionDefaultDocs[0]);
    if (m_toolBarDoc.hasChildNodes())
        form->setToolBar(m_toolBarDoc);
    const QDomDocument startMenu = takeStartMenuDocument();
    if (!startMenu.isNull())
        form->setStartMenu(startMenu);
}
