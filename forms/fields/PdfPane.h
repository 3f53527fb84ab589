#pragma once

class QAbstractScrollArea;
class QByteArray;
class QWidget;

// A PDF document shown page under page, fitted to its width. The panes come from the PDF module
// (pdfviews/), loaded at the first one, so Qt Pdf and its PDF engine stay out of a client that
// shows no PDF.
class PdfPane
{
public:
    // A pane of the module, its view a child of `parent`; null (and one diagnostic line, once)
    // when the module cannot be loaded. The pane goes with its view.
    static PdfPane *create(QWidget *parent);

    virtual ~PdfPane();

    // The view; its viewport takes the mouse.
    virtual QAbstractScrollArea *view() = 0;
    // Shows the document; false when it is no readable PDF, and nothing is kept then.
    virtual bool load(const QByteArray &content) = 0;
    virtual void clear() = 0;
    // The document shown; empty when none is.
    virtual QByteArray content() const = 0;
    virtual int pageCount() const = 0;
};

// What the PDF module makes.
struct PdfFactories
{
    PdfPane *(*createPane)(QWidget *parent);
};

// The module's entry point: extern "C" const PdfFactories *tesk_pdf_factories().
using PdfFactoriesEntry = const PdfFactories *(*)();
