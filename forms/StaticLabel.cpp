#include "StaticLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QTextDocument>

StaticLabel::StaticLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

QSize StaticLabel::sizeHint() const
{
    // A style sheet may set the wrap, the alignment or the text as it polishes.
    ensurePolished();
    if (measuresOnce())
        return measuredSize();
    m_measure.valid = false;
    return QLabel::sizeHint();
}

QSize StaticLabel::minimumSizeHint() const
{
    ensurePolished();
    if (measuresOnce())
        return measuredSize();
    m_measure.valid = false;
    return QLabel::minimumSizeHint();
}

void StaticLabel::changeEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::ApplicationFontChange || type == QEvent::ContentsRectChange)
        m_measure.valid = false;
    QLabel::changeEvent(event);
}

bool StaticLabel::measuresOnce() const
{
    if (wordWrap() || buddy())
        return false;
    // Selectable or rich text is laid out by a text document, not measured by its metrics.
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))
        return false;
    // A picture, a pixmap or a movie takes the text's place: a label with a text shows none.
    const QString shown = text();
    if (shown.isEmpty())
        return false;
    if (textFormat() != Qt::PlainText && (textFormat() != Qt::AutoText || Qt::mightBeRichText(shown)))
        return false;
    // Right-aligned (a right-to-left text is, as QLabel aligns it by the text's direction), the
    // measure's place depends on the width it is taken at; a text with length variants picks
    // the one that fits that width.
    if (shown.isRightToLeft() || (alignment() & Qt::AlignRight) || shown.contains(QChar(0x9c)))
        return false;
    return true;
}

// QLabel's measure of its text at its natural width, the one it takes for its size hint.
QSize StaticLabel::measuredSize() const
{
    const QString shown = text();
    Measure &last = m_measure;
    if (last.valid && last.text == shown && last.alignment == alignment() && last.margin == margin()
        && last.indent == indent() && last.format == textFormat() && last.policy == sizePolicy())
        return last.size;

    const QFontMetrics metrics = fontMetrics();
    const int align = QStyle::visualAlignment(Qt::LeftToRight, alignment()) | Qt::TextExpandTabs;
    int horizontalExtra = 2 * margin();
    int verticalExtra = horizontalExtra;
    int indentation = indent();
    if (indentation < 0 && frameWidth())
        indentation = metrics.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (indentation > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            horizontalExtra += indentation;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            verticalExtra += indentation;
    }
    const QMargins contents = contentsMargins();
    const QSize contentsMargin(contents.left() + contents.right(), contents.top() + contents.bottom());
    const int width = (minimumWidth() > 0 ? minimumWidth() : 2000) - horizontalExtra - contentsMargin.width();
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QRect bounds = metrics.boundingRect(0, 0, width, 2000, flags, shown);

    last.valid = true;
    last.text = shown;
    last.alignment = alignment();
    last.margin = margin();
    last.indent = indent();
    last.format = textFormat();
    last.policy = sizePolicy();
    last.size = (QSize(bounds.width() + horizontalExtra, bounds.height() + verticalExtra) + contentsMargin)
                    .expandedTo(minimumSize());
    return last.size;
}
