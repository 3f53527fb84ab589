/*
 * Gets panes from a table of factory functions in a shared library; the static LateModule is
 * shared by all calls.
 */
#include "PdfPane.h"

#include "LateModule.h"

#include <QString>

PdfPane::~PdfPane() = default;

PdfPane *PdfPane::create(QWidget *parent)
{
    static LateModule module(QStringLiteral("libtesk_pdfviews.so"), "tesk_pdf_factories", "PDF documents");
    const PdfFactories *factories = module.table<PdfFactories>();
    return factories ? factories->createPane(parent) : nullptr;
}
