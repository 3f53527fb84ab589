#include "Label.h"

#include "FglKeys.h"
#include "ThemeColors.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>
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

bool isInside(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

Label::Label(QWidget *parent)
    : QLabel(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::WindowText, ThemeColors::textColor());
    setPalette(pal);
}

Label::Label(const QString &text, QWidget *parent)
    : Label(parent)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    fieldWidth = 0;
}

Label::~Label() = default;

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

bool Label::isClientFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString canonical = info.canonicalFilePath();
    const QStringList roots{QFileInfo(QDir::tempPath()).canonicalFilePath(),
                            QFileInfo(QDir::homePath()).canonicalFilePath()};
    for (const QString &root : roots) {
        if (isInside(canonical, root))
            return true;
    }
    fprintf(stderr, ">>> Image: refused file outside the client's directories: %s\n",
            path.toUtf8().constData());
    return false;
}

void Label::showPdf(const QString &path)
{
    QByteArray content;
    if (isClientFile(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
    }

    if (pdfView && !pdfView->isHidden() && path == currentValue && pdfBuffer->data() == content)
        return;

    if (!pdfView) {
        pdfDocument = new QPdfDocument(this);
        pdfBuffer = new QBuffer(this);
        pdfView = new QPdfView(this);
        pdfView->setDocument(pdfDocument);
        pdfView->setPageMode(QPdfView::PageMode::MultiPage);
        pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        pdfView->setFocusPolicy(Qt::NoFocus);
        pdfView->viewport()->setFocusPolicy(Qt::NoFocus);
        pdfView->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
        pdfView->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
        pdfView->viewport()->installEventFilter(this);
    }

    setPixmap(QPixmap());
    sourcePixmap = QPixmap();
    clear();
    if (ThemeColors::isDarkMode()) {
        setAutoFillBackground(false);
        setStyleSheet(QString());
    }

    currentValue = path;
    pdfDocument->close();
    pdfBuffer->close();
    pdfBuffer->setData(content);
    pdfBuffer->open(QIODevice::ReadOnly);
    pdfDocument->load(pdfBuffer);

    if (pdfDocument->status() == QPdfDocument::Status::Ready) {
        pdfView->verticalScrollBar()->setValue(0);
        if (boxHeight > 0)
            setFixedHeight(imageBox().height());
        pdfView->setGeometry(0, 0, width(), height());
        pdfView->show();
        setVisible(true);
        return;
    }

    fprintf(stderr, ">>> Image: PDF not readable: %s\n", path.toUtf8().constData());
    pdfDocument->close();
    pdfBuffer->close();
    pdfBuffer->setData(QByteArray());
    pdfView->hide();
    setVisible(false);
}

void Label::clearPdf()
{
    if (!pdfView || pdfView->isHidden())
        return;
    pdfView->hide();
    pdfDocument->close();
    pdfBuffer->close();
    pdfBuffer->setData(QByteArray());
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

QSize Label::sizeHint() const
{
    const QSize plain = QLabel::sizeHint();
    if (followWidth && boxWidth > 0)
        return QSize(boxWidth, plain.height());
    return plain;
}

bool Label::eventFilter(QObject *watched, QEvent *event)
{
    if (pdfView && watched == pdfView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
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
    const bool widthChanged = event->oldSize().width() != event->size().width();
    if (followWidth && !sourcePixmap.isNull() && widthChanged)
        showScaledImage(sourcePixmap);
    if (pdfView && !pdfView->isHidden()) {
        if (followWidth && boxHeight > 0 && widthChanged)
            setFixedHeight(imageBox().height());
        pdfView->setGeometry(0, 0, width(), height());
    }
}
