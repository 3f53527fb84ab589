/*
 * Turns a field value into what the label shows: plain text, a still picture, a running GIF or a
 * PDF view laid over the label. showFieldValue picks the form and leaves the text or resolved path
 * in currentValue, which later calls compare to avoid loading the same file again. Pictures are
 * fitted to imageBox; with followWidth the unscaled sourcePixmap is kept so that resizeEvent can
 * fit it again. A double click on an image, or on the PDF view through the event filter, ends in
 * sendAction, which emits the field's action.
 */
#include "Label.h"

#include "FglKeys.h"
#include "PdfPane.h"
#include "ThemeColors.h"
#include "followTheme.h"
#include "isClientFile.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QMovie>
#include <QScrollBar>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

int roundedToInt(double value)
{
    const double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

// Tries every dot, and the ending need only follow one, not close the text: "v1.2.PNG" matches at
// its third part, and "logo.png.old" matches too.
bool namesPicture(const QString &value)
{
    static const QStringList endings{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                     QStringLiteral(".jepg"), QStringLiteral(".gif")};
    for (int dot = value.indexOf(QLatin1Char('.')); dot >= 0; dot = value.indexOf(QLatin1Char('.'), dot + 1)) {
        const QStringView rest = QStringView(value).mid(dot);
        for (const QString &ending : endings) {
            if (rest.startsWith(ending, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

QString inTempDir(const QString &name)
{
    return QDir::tempPath() + QLatin1Char('/') + name;
}

} // namespace

Label::Label(QWidget *parent)
    : QLabel(parent)
{
    followTheme(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::All, QPalette::WindowText, ThemeColors::textColor());
        setPalette(pal);
    });
}

Label::Label(const QString &text, QWidget *parent)
    : Label(parent)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    fieldWidth = 0;
}

Label::~Label() = default;

void Label::showFieldValue(const QString &fieldValue)
{
    if (isImage) {
        const QString trimmed = fieldValue.trimmed();
        if (trimmed.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            showPdf(QFileInfo::exists(trimmed) ? trimmed : inTempDir(trimmed));
            return;
        }
        // Resets currentValue if a PDF was showing, so the path comparisons below cannot mistake
        // the new value for one already shown.
        clearPdf();
    }

    // Once a picture or movie is shown, even plain text is taken as a file name. An empty value
    // then loads nothing, which removes the old picture.
    const bool showsPicture = !pixmap().isNull() || movie();
    if (!showsPicture && !namesPicture(fieldValue)) {
        setText(fieldValue);
        currentValue = fieldValue;
        update();
        if (isImage && fieldValue.trimmed().isEmpty())
            setVisible(false);
        return;
    }

    // Only files count: an empty value must not find the resource folder ":pics/" itself.
    QString path;
    if (QFileInfo(QStringLiteral(":pics/") + fieldValue).isFile())
        path = QStringLiteral(":pics/") + fieldValue;
    else if (QFileInfo(fieldValue).isFile() && isClientFile(fieldValue))
        path = fieldValue;
    else
        path = inTempDir(fieldValue);
    // A file outside the client's directories is treated as missing.
    const QString readable = path.startsWith(QLatin1Char(':')) || isClientFile(path) ? path : QString();

    if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        // The same animation keeps running instead of starting again at its first frame.
        if (path == currentValue)
            return;
        // Without this, the next change of width would let resizeEvent scale the old still picture
        // over the animation.
        sourcePixmap = QPixmap();
        QMovie *previous = movie();
        auto *animation = new QMovie(readable, QByteArray(), this);
        setMovie(animation);
        animation->start();
        // QLabel does not own its movie, so the replaced one is deleted here, but only if this
        // label is its parent.
        if (previous && previous->parent() == this)
            previous->deleteLater();
        currentValue = path;
        if (isImage)
            setVisible(true);
        return;
    }

    const bool dark = ThemeColors::isDarkMode();
    if (path == currentValue) {
        // The picture stays as loaded; only its white ground is set again, as the theme may have
        // turned dark since.
        if (dark && pixmap().hasAlphaChannel()) {
            setAutoFillBackground(true);
            setStyleSheet(QStringLiteral("background-color: #ffffff;"));
        }
        return;
    }

    const QPixmap picture = readable.isEmpty() ? QPixmap() : QPixmap(readable);
    if (dark) {
        if (!picture.isNull() && picture.hasAlphaChannel()) {
            setAutoFillBackground(true);
            setStyleSheet(QStringLiteral("background-color: #ffffff;"));
        } else {
            setAutoFillBackground(false);
            setStyleSheet(QString());
        }
    }
    if (autoScale) {
        // The unscaled original is kept, since scaling an already scaled picture on each resize
        // would lose more detail every time.
        if (followWidth)
            sourcePixmap = picture;
        showScaledImage(picture);
    } else {
        setPixmap(picture);
    }
    setAlignment(Qt::AlignTop);
    currentValue = path;
    if (isImage)
        setVisible(!picture.isNull());
}

// With followWidth the box keeps its proportions at the label's current width: a 200 x 100 box on
// a label 300 wide gives 300 x 150. The product is taken in 64 bits so that it cannot overflow.
// Without a complete box the label's own size counts.
QSize Label::imageBox() const
{
    if (boxWidth > 0 && boxHeight > 0) {
        if (!followWidth)
            return QSize(boxWidth, boxHeight);
        const int w = qMax(1, width());
        return QSize(w, int(qint64(boxHeight) * w / boxWidth));
    }
    return size();
}

// Scales in device pixels and sets the height in logical ones. A 100 x 50 box at ratio 1.5 gives a
// target of 150 x 75; a square picture becomes 75 x 75 pixels and the label 75 / 1.5 = 50 high.
void Label::showScaledImage(const QPixmap &pixmap)
{
    const qreal ratio = devicePixelRatioF();
    const QSize box = imageBox();
    const QSize target(roundedToInt(box.width() * ratio), roundedToInt(box.height() * ratio));
    QPixmap scaled = pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
    if (boxHeight > 0 && !scaled.isNull())
        setFixedHeight(roundedToInt(scaled.height() / ratio));
}

void Label::showPdf(const QString &path)
{
    QByteArray content;
    if (isClientFile(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
    }

    // The bytes are compared as well as the path, so a file rewritten under the same name is
    // loaded again, while an unchanged document keeps its scroll position.
    if (pdfPane && !pdfPane->view()->isHidden() && path == currentValue && pdfPane->content() == content)
        return;

    if (!pdfPane) {
        pdfPane = PdfPane::create(this);
        if (pdfPane) {
            QAbstractScrollArea *view = pdfPane->view();
            view->setFocusPolicy(Qt::NoFocus);
            view->viewport()->setFocusPolicy(Qt::NoFocus);
            view->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
            view->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
            // The viewport covers the label and receives the mouse events itself; eventFilter
            // picks the double clicks out of them.
            view->viewport()->installEventFilter(this);
        }
    }

    setPixmap(QPixmap());
    sourcePixmap = QPixmap();
    clear();
    if (ThemeColors::isDarkMode()) {
        setAutoFillBackground(false);
        setStyleSheet(QString());
    }

    currentValue = path;
    if (!pdfPane) {
        // The module's line says why; the field shows nothing, as for an unreadable file.
        setVisible(false);
        return;
    }
    QAbstractScrollArea *view = pdfPane->view();
    if (pdfPane->load(content)) {
        view->verticalScrollBar()->setValue(0);
        // The height must be fixed before the view takes its geometry from the label.
        if (boxHeight > 0)
            setFixedHeight(imageBox().height());
        view->setGeometry(0, 0, width(), height());
        view->show();
        setVisible(true);
        return;
    }

    fprintf(stderr, ">>> Image: PDF not readable: %s\n", path.toUtf8().constData());
    view->hide();
    setVisible(false);
}

void Label::clearPdf()
{
    if (!pdfPane || pdfPane->view()->isHidden())
        return;
    pdfPane->view()->hide();
    pdfPane->clear();
    if (!currentValue.isNull())
        currentValue = QString();
}

void Label::setHeaderColor(const QColor &color)
{
    if (color == m_headerColor)
        return;
    m_headerColor = color;
    emit headerColorChanged();
}

// Returns true only if the action was emitted; both callers then stop the event, and otherwise
// pass it on to QLabel.
bool Label::sendAction(QMouseEvent *event)
{
    if (!isImage || action.isEmpty() || event->button() != Qt::LeftButton)
        return false;
    Fgl::Event fglEvent;
    fglEvent.type = Fgl::ON_ACTION;
    fglEvent.attribute = Fgl::stringToKey(action);
    emit fieldEvent(fglEvent);
    return true;
}

// With followWidth the hint's width comes from the box, as QLabel's own would follow the picture
// last scaled to the label.
QSize Label::sizeHint() const
{
    const QSize plain = QLabel::sizeHint();
    if (followWidth && boxWidth > 0)
        return QSize(boxWidth, plain.height());
    return plain;
}

bool Label::eventFilter(QObject *watched, QEvent *event)
{
    if (pdfPane && watched == pdfPane->view()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        if (sendAction(static_cast<QMouseEvent *>(event)))
            return true;
    }
    return QLabel::eventFilter(watched, event);
}

void Label::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (sendAction(event)) {
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

void Label::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // showScaledImage changes the height and so causes another resize; reacting to width alone
    // keeps that from scaling again.
    const bool widthChanged = event->oldSize().width() != event->size().width();
    if (followWidth && !sourcePixmap.isNull() && widthChanged)
        showScaledImage(sourcePixmap);
    if (pdfPane && !pdfPane->view()->isHidden()) {
        if (followWidth && boxHeight > 0 && widthChanged)
            setFixedHeight(imageBox().height());
        pdfPane->view()->setGeometry(0, 0, width(), height());
    }
}
