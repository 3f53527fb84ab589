/*
 * Shows a PDF from bytes in memory: the buffer holds them, the document reads from the buffer and
 * the view draws the document.
 */
#include "PdfDocumentView.h"

#include <QBuffer>
#include <QPdfDocument>

PdfDocumentView::PdfDocumentView(QWidget *parent)
    : QPdfView(parent)
    , m_document(new QPdfDocument(this))
    , m_buffer(new QBuffer(this))
{
    setDocument(m_document);
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

PdfDocumentView::~PdfDocumentView()
{
    // The document is a child and goes after the view: closing it then signalled a view that
    // was gone.
    setDocument(nullptr);
}

bool PdfDocumentView::load(const QByteArray &content)
{
    // The document closes before the buffer it reads from, and the buffer before its data is
    // replaced. A failed load leaves both empty, so content() returns no bytes.
    m_document->close();
    m_buffer->close();
    m_buffer->setData(content);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    if (m_document->status() == QPdfDocument::Status::Ready)
        return true;
    clear();
    return false;
}

void PdfDocumentView::clear()
{
    m_document->close();
    m_buffer->close();
    m_buffer->setData(QByteArray());
}

QByteArray PdfDocumentView::content() const
{
    return m_buffer->data();
}

int PdfDocumentView::pageCount() const
{
    return m_document->pageCount();
}
