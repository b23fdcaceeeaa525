/*
 * Makes one print job out of either the current screen or a list of text lines. For the screen, a
 * printer is picked by name or in the dialog, the picture is read into an 8-bit image and painted
 * scaled in a single call; PDF output goes to a temporary file that takes the target's place at
 * the end. Text goes through the dialog first and is then drawn line by line over as many pages as
 * it needs. The set-up wrapper holds a QPrinter by reference, so dialog and job work on the same
 * printer.
 */
#include "qt/print_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "qt/text_qt.h"
#include "os/file_replace.h"
#include "os/path.h"
#include "support/err.h"
#include "support/fspec.h"
#include "ui/print_native.h"
#include "ui/unattended.h"

namespace drav::gui {

namespace {

// The wait cursor while the job is made.
class WaitCursor {
public:
    // Qt stacks override cursors, so each set needs exactly one restore; the destructor gives it
    // on every early return. A copy would restore twice, hence no copying.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs before the dialog, so these values do not overwrite what is chosen there.
void prepare(QPrinter& printer) {
    printer.setDocName(QString::fromLatin1(kPrintJobName.data(),
                                           static_cast<qsizetype>(kPrintJobName.size())));
    printer.setCopyCount(1);
}

// The wrapper ends here, but what the dialog set through it stays in the caller's printer.
bool ask_user(QPrinter& printer) {
    QtPrinterSetup setup(printer);
    return dialog_host().print_dialog(setup);
}

// Asked after the painter has ended: a job can still fail when it is closed, though the drawing
// calls went through.
bool failed(const QPrinter& printer) {
    return printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted;
}

// The screen on the printer as set up.
StatusCode print_picture(QPrinter& printer, std::span<const std::uint8_t> palette) {
    WaitCursor wait;
    // Tested first, so that an unusable printer is reported before the screen area is read.
    if (!printer.isValid()) return 50;
    PrintScreenPicture picture;
    const StatusCode status = print_read_screen(palette, picture);
    if (status != 0) return status;
    const PrintPlacement place = print_placement(printer.width(), printer.height(),
                                                 printer.logicalDpiX(), printer.logicalDpiY(),
                                                 picture.width, picture.height);
    if (!place.ok) return kPrintPageTooSmall;

    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    if (image.isNull()) return 31;
    QList<QRgb> colours;
    colours.reserve(256);
    // Pixel bytes are indexes into this table, so the colours must keep the picture's order.
    for (const Rgb& c : picture.colours) colours.push_back(qRgb(c.r, c.g, c.b));
    image.setColorTable(colours);
    // The picture's rows run bottom row first.
    for (std::int32_t y = 0; y < picture.height; ++y) {
        // With a height of 480, image row 0 comes from picture row 479 and row 479 from row 0.
        // Both factors are widened before the product, so it is not computed in 32 bits.
        const std::size_t from =
            static_cast<std::size_t>(picture.height - 1 - y) * static_cast<std::size_t>(picture.stride);
        // Rows are copied singly because the two sides may pad differently: the source steps by
        // its stride, while QImage rounds a row up to 4 bytes (638 pixels take 640).
        std::memcpy(image.scanLine(y), picture.pixels.data() + from,
                    static_cast<std::size_t>(picture.width));
    }

    QPainter painter;
    if (!painter.begin(&printer)) return kPrintFailed;
    painter.drawImage(QRect(place.x0, place.y0, place.dw, place.dh), image);
    // Ending the painter closes the job, so the printer's state is looked at only after that.
    if (!painter.end() || failed(printer)) return kPrintFailed;
    return 0;
}

}  // namespace

void QtPrinterSetup::select_printer(const std::string& name) {
    // Native output takes back an earlier choice of a PDF file on the same printer.
    printer_.setOutputFormat(QPrinter::NativeFormat);
    printer_.setPrinterName(qt_text(name));
}

void QtPrinterSetup::select_pdf_file(const std::string& path) {
    // Setting the format outright makes the output PDF whatever ending the file name has. The path
    // is in the local 8-bit encoding, unlike printer names, which pass through qt_text.
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
}

// An empty result tells qt_print_screen that no temporary file is needed.
std::string QtPrinterSetup::pdf_file() const {
    if (printer_.outputFormat() != QPrinter::PdfFormat) return {};
    return printer_.outputFileName().toLocal8Bit().toStdString();
}

std::vector<std::string> qt_printer_names() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(qt_bytes(n));
    return names;
}

std::string qt_default_printer() { return qt_bytes(QPrinterInfo::defaultPrinterName()); }

StatusCode qt_print_screen(const std::string& name, std::span<const std::uint8_t> palette) {
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer);
    const std::string chosen =
        print_select_printer(name, qt_default_printer(), [](const std::string& n) {
            // Qt gives a null info for a name that is not an installed printer.
            return !QPrinterInfo::printerInfo(qt_text(n)).isNull();
        });
    if (!chosen.empty()) {
        QtPrinterSetup(printer).select_printer(chosen);
    } else {
        // A typed name that is no printer: the dialog offers it as the file.
        if (const std::string file = print_dialog_file(name); !file.empty())
            QtPrinterSetup(printer).select_pdf_file(file);
        if (!ask_user(printer)) {
            // A person who cancels prints nothing, and that is no failure;
            // an unattended run whose name is neither a printer nor a file
            // has nobody to choose one, and fails saying so.
            if (!ui_unattended()) return 0;
            err_set_pending_detail(print_no_printer_text(name));
            return -1;
        }
    }
    // A PDF file is written beside its name and put in its place whole.
    const std::string pdf = QtPrinterSetup(printer).pdf_file();
    std::string temporary;
    if (!pdf.empty()) {
        FixedText<kFileNameText> temp;
        if (const int err = os_temp_spec_beside(pdf, temp.span()); err != 0) return err;
        // Trimmed, so that the fixed field's padding does not become part of the file name.
        temporary = std::string(text_trim(temp.view()));
        QtPrinterSetup(printer).select_pdf_file(temporary);
    }
    const StatusCode printed = print_picture(printer, palette);
    if (temporary.empty()) return printed;
    if (printed != 0) {
        // Only the half-made temporary goes; a file already at the target stays as it was.
        os_delete_file(temporary);
        // Said with the file, as every writer's failure is.
        std::error_code error;
        // The error_code form does not throw. When the target's folder is not found, 3 is returned
        // in place of the printing status.
        const bool folder = std::filesystem::is_directory(std::filesystem::path(pdf).parent_path(), error);
        err_note_open_failure(pdf);
        return folder ? printed : 3;
    }
    return os_replace_file(temporary, pdf);
}

StatusCode qt_print_text(const std::vector<std::string>& header,
                         const std::vector<std::string>& lines) {
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer);
    if (!ask_user(printer)) return 0;

    WaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer)) return kPrintFailed;
    // The font is set after begin, which resets the painter; the metrics taken from the painter
    // then are in the printer's own pixels.
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics = painter.fontMetrics();
    // At least 1, so that neither the page division nor the step down the page works with a zero
    // height.
    const int line_height = std::max(metrics.height(), 1);
    // Each entry is the number of body lines on that page. Their sum must not exceed lines.size(),
    // because next runs on across the pages unchecked.
    const std::vector<std::size_t> pages =
        print_text_pages(header.size(), lines.size(), line_height, printer.height());
    bool ok = true;
    std::size_t next = 0;
    for (std::size_t p = 0; p < pages.size() && ok; ++p) {
        // begin has already opened the first page; a call for page 0 would put out an empty sheet.
        if (p > 0 && !printer.newPage()) {
            ok = false;
            break;
        }
        int y = 0;
        // y is the top of a line and drawText wants the baseline, hence the ascent. With height 40
        // and ascent 32 the first baselines are 32 and 72.
        auto draw = [&](const std::string& text) {
            painter.drawText(0, y + metrics.ascent(), qt_text(text));
            y += line_height;
        };
        for (const std::string& h : header) draw(h);
        // With two header lines of height 40, the body starts at y = 120.
        y += line_height;
        for (std::size_t i = 0; i < pages[p]; ++i) draw(lines[next++]);
    }
    // end comes first in the test, so the job is closed even after a failed page change.
    if (!painter.end() || !ok || failed(printer)) return kPrintFailed;
    return 0;
}

// The old hooks are saved in the initializers, before the body overwrites them; editor_set_print
// installs and hands back the old routine in one call.
ScopedQtPrinting::ScopedQtPrinting()
    : native_(print_native_hook()),
      names_(printer_names_hook()),
      editor_(editor_set_print(qt_print_text)) {
    print_native_hook() = qt_print_screen;
    printer_names_hook() = qt_printer_names;
}

// Puts back what the constructor found, so nested objects must end in reverse order.
ScopedQtPrinting::~ScopedQtPrinting() {
    print_native_hook() = native_;
    printer_names_hook() = names_;
    editor_set_print(editor_);
}

}  // namespace drav::gui
