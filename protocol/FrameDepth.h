#pragma once

#include <QByteArray>
#include <QString>

// The element nesting of a frame, bounded before the frame becomes a DOM: Qt's DOM parser takes
// time that grows with the square of the depth (20,000 levels kept the session's thread busy for
// ten seconds and more), while no reader of a command looks below its own, much smaller limit.
class FrameDepth
{
public:
    // Deeper than this, an element is left out of the frame with all it holds.
    static constexpr int kMaxDepth = 512;

    // The frame without the elements nested deeper than `maxDepth` levels, the frame itself when
    // none is. Text that is not well-formed keeps its fault for the DOM parser to report, only
    // its elements below the limit go. One pass, and a copy only when something is cut.
    static QString pruned(const QString &frame, int maxDepth = kMaxDepth);
    // The same for the frame's UTF-8 bytes.
    static QByteArray pruned(const QByteArray &frame, int maxDepth = kMaxDepth);
};
