#pragma once

#include "PdfPane.h"

#include <QPdfView>

class QBuffer;
class QPdfDocument;

// Qt Pdf's view of a document held in memory: the file may change or go while it is shown.
class PdfDocumentView : public QPdfView, public PdfPane
{
    Q_OBJECT

public:
    explicit PdfDocumentView(QWidget *parent);
    ~PdfDocumentView() override;

    QAbstractScrollArea *view() override { return this; }
    bool load(const QByteArray &content) override;
    void clear() override;
    QByteArray content() const override;
    int pageCount() const override;

private:
    QPdfDocument *m_document;
    QBuffer *m_buffer;
};
