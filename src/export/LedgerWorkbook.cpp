/*
 * Builds the ledger workbook in memory with libxlsxwriter and writes it on Save. Create starts the
 * workbook and its one sheet, makes the shared formats and sets the column widths and page setup;
 * WritePage then lays out each page block, PlacePhoto stretches pictures into frames and
 * SetPrintArea bounds the printout. Every step reports a writer error as false, with the text left
 * in lastError_ by Check. Save and Discard clear workbook_ and sheet_, after which WritePage,
 * PlacePhoto and SetPrintArea return false until Create runs again.
 */
#include "export/LedgerWorkbook.h"

#include "export/LedgerLayout.h"

#include <cmath>
#include <xlsxwriter.h>

namespace {

constexpr const char* kSheetName = "사진대지5-1 (2)";
constexpr const char* kFontName = "맑은 고딕";
constexpr int kPaperA4 = 9;
constexpr const char* kBlankZero = "General;-General;;@";

// Zero-based sheet coordinates of a 1-based row of a page and a 1-based column.
lxw_row_t Row(int page, int rowInPage) {
    // Both PageFirstRow and rowInPage are 1-based, hence the minus 2: page 1, row 3 gives 27 + 3 -
    // 2 = 28, the zero-based index of sheet row 29.
    return lxw_row_t(LedgerLayout::PageFirstRow(page) + rowInPage - 2);
}
lxw_col_t Col(int column) {
    return lxw_col_t(column - 1);
}

// The factor that takes `from` pixels to exactly `to`. The writer multiplies back and walks the
// columns with what it gets; a product a hair short of `to` would end the picture a whole column
// early with an offset, so the factor is rounded up to the next representable value instead.
double CoveringScale(int from, int to) {
    double scale = double(to) / from;
    // From 988 to 431, the quotient times 988 can fall just under 431; the loop raises the factor
    // one representable step at a time until it reaches 431. `from` must not be zero, which
    // PlacePhoto ensures.
    while (from * scale < to)
        scale = std::nextafter(scale, 2.0 * scale + 1.0);
    return scale;
}

// 1-based column numbers named by their letters, for the layout code below.
constexpr int A = 1, B = 2, C = 3, D = 4, F = 6, G = 7, H = 8, I = 9, J = 10, K = 11, M = 13,
              Q = 17;

} // namespace

LedgerWorkbook::~LedgerWorkbook() {
    // Frees a workbook that was never saved.
    Discard();
}

bool LedgerWorkbook::Create(const QString& path) {
    // A repeated Create drops the earlier unsaved workbook first.
    Discard();
    const QByteArray file = path.toUtf8();
    workbook_ = workbook_new(file.constData());
    if (!workbook_) {
        lastError_ = QStringLiteral("the workbook could not be started");
        return false;
    }
    sheet_ = workbook_add_worksheet(workbook_, kSheetName);
    if (!sheet_) {
        lastError_ = QStringLiteral("the worksheet could not be added");
        // Leaves workbook_ and sheet_ both null rather than a workbook without its sheet.
        Discard();
        return false;
    }
    // Formats are made only once the workbook exists, since each is added to workbook_.
    MakeFormats();
    // When a column width fails, the workbook stays held; the destructor or the next Create frees
    // it.
    return SetUpSheet();
}

void LedgerWorkbook::MakeFormats() {
    // Every format starts with the font, size, boldness and vertical centring; the calls below add
    // horizontal alignment, borders and colours.
    auto make = [this](int size, bool bold) {
        lxw_format* format = workbook_add_format(workbook_);
        format_set_font_name(format, kFontName);
        format_set_font_size(format, size);
        if (bold)
            format_set_bold(format);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        return format;
    };
    formats_.title = make(20, true);
    format_set_align(formats_.title, LXW_ALIGN_CENTER);
    format_set_underline(formats_.title, LXW_UNDERLINE_DOUBLE);

    formats_.label = make(11, true);
    format_set_align(formats_.label, LXW_ALIGN_LEFT);
    formats_.name = make(11, true);
    format_set_align(formats_.name, LXW_ALIGN_LEFT);
    // The name and location formulas refer to cells filled in later; until then they would
    // show a 0. The empty zero section of this number format shows nothing instead.
    format_set_num_format(formats_.name, kBlankZero);

    // The construction name is typed here, outside the printed area; a pale fill marks it.
    formats_.input = make(11, false);
    format_set_border(formats_.input, LXW_BORDER_THIN);
    // Colours are given as 0xRRGGBB.
    format_set_bg_color(formats_.input, 0xFFF2CC);

    // The grey "사진" placeholder inside the medium border stays visible wherever no photo is
    // placed.
    formats_.frame = make(14, false);
    format_set_align(formats_.frame, LXW_ALIGN_CENTER);
    format_set_font_color(formats_.frame, 0x808080);
    format_set_border(formats_.frame, LXW_BORDER_MEDIUM);

    formats_.header = make(11, true);
    format_set_align(formats_.header, LXW_ALIGN_CENTER);
    format_set_border(formats_.header, LXW_BORDER_THIN);
    format_set_bg_color(formats_.header, 0xEDEDED);

    formats_.entry = make(11, false);
    format_set_border(formats_.entry, LXW_BORDER_THIN);
    format_set_text_wrap(formats_.entry);

    // Top and bottom lines on every cell, side lines only at the box's ends, so a row of cells
    // reads as one box.
    auto boxPart = [&](bool left, bool right) {
        lxw_format* format = make(11, false);
        format_set_top(format, LXW_BORDER_THIN);
        format_set_bottom(format, LXW_BORDER_THIN);
        if (left)
            format_set_left(format, LXW_BORDER_THIN);
        if (right)
            format_set_right(format, LXW_BORDER_THIN);
        return format;
    };
    formats_.entryLeft = boxPart(true, false);
    formats_.entryMiddle = boxPart(false, false);
    // A middle box part, centred, with the blank-zero format so the second photo's location
    // formula shows nothing until the first location is typed.
    formats_.location = boxPart(false, false);
    format_set_align(formats_.location, LXW_ALIGN_CENTER);
    format_set_num_format(formats_.location, kBlankZero);
    formats_.entryRight = boxPart(false, true);
}

bool LedgerWorkbook::SetUpSheet() {
    // The widths come from LedgerLayout, so FramePixels matches what the sheet is given.
    for (int column = A; column <= K; ++column)
        if (!Check(worksheet_set_column(sheet_, Col(column), Col(column),
                                        LedgerLayout::ColumnWidth(column), nullptr),
                   "column width"))
            return false;
    worksheet_set_paper(sheet_, kPaperA4);
    worksheet_set_portrait(sheet_);
    worksheet_set_print_scale(sheet_, 100);
    worksheet_center_horizontally(sheet_);
    worksheet_set_margins(sheet_, 0.76, 0.7, 0.91, 0.61);
    return true;
}

bool LedgerWorkbook::Check(int error, const char* what) {
    // Turns a writer error into "what: message" in lastError_.
    if (error == LXW_NO_ERROR)
        return true;
    lastError_ = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                              QString::fromUtf8(lxw_strerror(lxw_error(error))));
    return false;
}

bool LedgerWorkbook::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn,
                           const char* text, lxw_format* format) {
    // Rows arrive zero-based (callers use r()); columns arrive 1-based and go through Col.
    return Check(worksheet_merge_range(sheet_, lxw_row_t(firstRow), Col(firstColumn),
                                       lxw_row_t(lastRow), Col(lastColumn), text, format),
                 "merged cells");
}

bool LedgerWorkbook::Box(int row, int firstColumn, int lastColumn) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
        lxw_format* format = column == firstColumn  ? formats_.entryLeft
                             : column == lastColumn ? formats_.entryRight
                                                    : formats_.entryMiddle;
        // The first column takes the left line, the last the right, the others neither.
        if (!Check(worksheet_write_blank(sheet_, lxw_row_t(row), Col(column), format), "cell"))
            return false;
    }
    return true;
}

bool LedgerWorkbook::WritePage(int page) {
    if (!sheet_)
        return false;
    // All 26 row heights are set before any cell, so page p covers zero-based rows 26p to 26p +
    // 25.
    for (int row = 1; row <= LedgerLayout::kRowsPerPage; ++row)
        if (!Check(worksheet_set_row(sheet_, Row(page, row), LedgerLayout::RowHeight(row), nullptr),
                   "row height"))
            return false;

    auto r = [page](int rowInPage) { return int(Row(page, rowInPage)); };
    // The second photo's location points at the first photo's location cell, D on row 14 of the
    // same page: page 0 gives "=D14", page 1 gives "=D40".
    const QByteArray location =
        QStringLiteral("=D%1").arg(LedgerLayout::PageFirstRow(page) + 13).toUtf8();
    const int frameRows = LedgerLayout::kFrameRows;

    // The chain stops at the first failing step, whose message Check has left in lastError_.
    // "$M$3" is absolute, so every page's C3 shows the name typed into the first page's M3,
    // although each page gets its own M:Q box; the "" is the formula's stored result. D14 is
    // written after Box, so its location format replaces the box's middle part.
    return Merge(r(1), A, r(2), K, "사  진  대  지", formats_.title) &&
           Merge(r(3), A, r(3), B, "공 사 명 :", formats_.label) &&
           Check(worksheet_write_formula_str(sheet_, Row(page, 3), Col(C), "=$M$3", formats_.name,
                                             ""),
                 "formula") &&
           Merge(r(3), M, r(3), Q, "", formats_.input) &&
           Merge(r(5), B, r(5) + frameRows - 1, J, "사진", formats_.frame) &&
           // First photo: location and description.
           Merge(r(14), A, r(14), B, "위   치", formats_.header) && Box(r(14), C, F) &&
           Check(worksheet_write_blank(sheet_, Row(page, 14), Col(D), formats_.location), "cell") &&
           Check(worksheet_write_string(sheet_, Row(page, 14), Col(G), "사진설명", formats_.header),
                 "cell") &&
           Check(worksheet_write_blank(sheet_, Row(page, 14), Col(H), formats_.header), "cell") &&
           Merge(r(14), I, r(14), K, "", formats_.entry) &&
           Merge(r(16), C, r(16), F, "", formats_.entry) &&
           Merge(r(16), I, r(16), K, "", formats_.entry) &&
           Merge(r(17), B, r(17) + frameRows - 1, J, "사진", formats_.frame) &&
           // Second photo: the location repeats the first one's.
           Merge(r(26), A, r(26), B, "위   치", formats_.header) && Box(r(26), C, F) &&
           Check(worksheet_write_formula_str(sheet_, Row(page, 26), Col(D), location.constData(),
                                             formats_.location, ""),
                 "formula") &&
           Check(worksheet_write_string(sheet_, Row(page, 26), Col(G), "사진설명", formats_.header),
                 "cell") &&
           Check(worksheet_write_blank(sheet_, Row(page, 26), Col(H), formats_.header), "cell") &&
           Merge(r(26), I, r(26), K, "", formats_.entry);
}

bool LedgerWorkbook::PlacePhoto(int photo, const QByteArray& jpeg, QSize pixels,
                                const QString& description) {
    // Empty data or an empty size is refused, which also keeps CoveringScale from dividing by
    // zero.
    if (!sheet_ || jpeg.isEmpty() || pixels.isEmpty())
        return false;
    // The frame's pixel size follows from the widths and heights the sheet was given, so the
    // picture's corners land exactly on the frame's.
    const QSize frame = LedgerLayout::FramePixels();
    QByteArray text = description.toUtf8();
    lxw_image_options options = {};
    // The two factors are separate, so the picture fills the frame whatever its shape: a 988 by
    // 733 photo takes 431/988 and 320/733 and ends at 431 by 320.
    options.x_scale = CoveringScale(pixels.width(), frame.width());
    options.y_scale = CoveringScale(pixels.height(), frame.height());
    // The picture moves and resizes with the cells under it.
    options.object_position = LXW_OBJECT_MOVE_AND_SIZE;
    options.description = text.data();
    // FrameRow is 1-based and already counts the page: photo 1 gives row 17, zero-based 16; photo
    // 2 gives 31, zero-based 30.
    const int row = LedgerLayout::FrameRow(photo) - 1;
    return Check(worksheet_insert_image_buffer_opt(
                     sheet_, lxw_row_t(row), Col(LedgerLayout::kFrameFirstColumn),
                     reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()),
                     &options),
                 "picture");
}

bool LedgerWorkbook::SetPrintArea(int pages) {
    if (!sheet_)
        return false;
    // For 3 pages the area is zero-based rows 0 to 77, sheet rows 1 to 78, across A to K.
    return Check(worksheet_print_area(sheet_, 0, 0,
                                      lxw_row_t(LedgerLayout::kRowsPerPage * pages - 1),
                                      Col(LedgerLayout::kLastColumn)),
                 "print area");
}

bool LedgerWorkbook::Save(QString* error) {
    if (!workbook_) {
        if (error)
            *error = QStringLiteral("no workbook");
        return false;
    }
    const lxw_error result = workbook_close(workbook_); // frees the workbook in every case
    // Cleared whatever the result, so the destructor's Discard does not free the closed workbook
    // again.
    workbook_ = nullptr;
    sheet_ = nullptr;
    if (result != LXW_NO_ERROR) {
        // The message is also kept for LastError.
        lastError_ = QString::fromUtf8(lxw_strerror(result));
        if (error)
            *error = lastError_;
        return false;
    }
    return true;
}

void LedgerWorkbook::Discard() {
    // Frees without writing; a second call does nothing, since both pointers are cleared.
    if (workbook_)
        lxw_workbook_free(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
}
