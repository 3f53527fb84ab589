#pragma once

#include "ArrayRowBatch.h"

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QString>

#include <utility>

// The bulk rows of one envelope, read with a stream reader instead of a DOM of the whole frame:
// the content of every ROWS child of a DISPLAYARRAY, INPUTARRAY or WAITFOREVENT command turns
// into batches of rows held here, and in the text left for the DOM (the skeleton) into one
// processing instruction that names the block. The session dispatches the skeleton's commands
// as before and takes a block's batches where the DOM reader meets its ROWS.
//
// Both roads read a ROW by the same rules: SUBSCRIPT minus one as the row (-1 when it is no
// 32-bit number), BGCOLOR and FGCOLOR of the row, and in its first child element the V
// children: their text (all text below, untrimmed) and colours.
class FrameRows
{
public:
    // Rows per batch, and the cell bytes after which a batch is closed early.
    static constexpr int batchRows = 1024;
    static constexpr qsizetype batchBytes = 512 * 1024;
    static const QString blockTarget; // target of the processing instruction

    // Reads the frame; true when it holds row blocks, which are then held here and cut out of
    // the skeleton. False when there is nothing to cut or the frame is no well-formed XML this
    // reader takes (a document type declaration included): the caller parses the frame whole,
    // which also reports any error as before.
    bool read(const QString &frame);
    // The same from the frame's UTF-8 bytes, which are then read without a UTF-16 copy of the
    // whole frame; bytes that are no valid UTF-8 are not cut.
    bool read(const QByteArray &frame);
    // The frame without the cut row blocks, once.
    QString takeSkeleton() { return std::exchange(m_skeleton, QString()); }
    void clear();

    // The block a ROWS element of the skeleton stands for, or -1.
    static int blockOf(const QDomElement &rows);
    // The batches of a block, once: later calls get none.
    QList<ArrayRowBatch> takeBlock(int block);

    // The DOM road for a ROWS element that was not cut (an element handed over whole).
    static QList<ArrayRowBatch> readRows(const QDomElement &rows);

private:
    template<typename Frame>
    bool readFrame(const Frame &frame);

    QString m_skeleton;
    QList<QList<ArrayRowBatch>> m_blocks;
};

// The rows of the frame the calling thread is processing (each session runs on its own thread).
FrameRows &frameRowsOfThisThread();
