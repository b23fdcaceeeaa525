// Printing on Qt PrintSupport (the system's printing, CUPS): the printer
// list, the screen on a printer and the text editor's Print.
//
// Every job is named "Halvex QOR Print Job" and made at the printer's full
// resolution.  When no printer results from the name (an empty name, no
// default printer for "$DEFAULT", or no installed printer of that name) the
// print set-up dialog is shown through the dialog host; a cancelled dialog
// prints nothing and gives 0.  Needs a QApplication.  Main thread only.
#pragma once

#include <QPrinter>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/text.h"
#include "ui/dialog_host.h"
#include "ui/editor.h"
#include "ui/print.h"

namespace drav::gui {

// A QPrinter as the print set-up dialog sets it up.
class QtPrinterSetup : public PrinterSetup {
public:
    explicit QtPrinterSetup(QPrinter& printer) : printer_(printer) {}
    void select_printer(const std::string& name) override;
    void select_pdf_file(const std::string& path) override;
    std::string pdf_file() const override;
    QPrinter& printer() { return printer_; }

private:
    QPrinter& printer_;
};

// The installed printers and the default printer ("" when there is none).
std::vector<std::string> qt_printer_names();
std::string qt_default_printer();

// Print screen area 0 on the printer of that name (ui/print_native.h:
// print_select_printer; a name that selects none opens the set-up dialog
// with the PDF file of print_dialog_file), with the paper colour table of
// palette: the
// picture at the whole-number scale of print_placement, centred on the
// printable area.  0 (also when the dialog was cancelled); 50 when the
// printer is not usable; the area's status when it cannot be read; 31 when
// the picture cannot be made; kPrintPageTooSmall when the page is narrower
// or shorter than the screen; kPrintFailed when the job or the page fails.
StatusCode qt_print_screen(const std::string& printer, std::span<const std::uint8_t> palette);

// The text editor's Print: always through the print set-up dialog; the
// header lines at the top of every page, an empty line, then the lines, in
// the system's fixed-pitch font (pages from print_text_pages).  0 (also
// when the dialog was cancelled) or kPrintFailed.
StatusCode qt_print_text(const std::vector<std::string>& header,
                         const std::vector<std::string>& lines);

// Installs qt_print_screen as print_native_hook, qt_printer_names as
// printer_names_hook and qt_print_text as the editor's print routine for the
// life of the object, then puts back what was there.
class ScopedQtPrinting {
public:
    ScopedQtPrinting();
    ~ScopedQtPrinting();
    ScopedQtPrinting(const ScopedQtPrinting&) = delete;
    ScopedQtPrinting& operator=(const ScopedQtPrinting&) = delete;

private:
    PrintNativeHook native_;
    PrinterNamesHook names_;
    EditorPrint editor_;
};

}  // namespace drav::gui
