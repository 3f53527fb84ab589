// The entry point of the PDF module: the client loads this library at its first PDF document.

#include "PdfDocumentView.h"

namespace {

PdfPane *createPane(QWidget *parent)
{
    return new PdfDocumentView(parent);
}

const PdfFactories factories{createPane};

} // namespace

extern "C" Q_DECL_EXPORT const PdfFactories *tesk_pdf_factories()
{
    return &factories;
}
