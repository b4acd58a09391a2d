#pragma once
// libxlsxwriter, loaded privately. On this platform libxlsxwriter writes its zip container with
// the system minizip, and QuaZip (which the rest of the system uses for zip files) exports the
// same zip and unzip function names for its own, incompatible minizip. Linked into one process,
// one library's calls land in the other's functions and the program crashes. So libxlsxwriter is
// opened with dlmopen() into a link-map namespace of its own, where it and its libraries (minizip,
// zlib, its own copy of the C library) see only each other, and called through this table; nothing
// in the system may link libxlsxwriter directly. (RTLD_DEEPBIND would also keep the names apart,
// but the address sanitizer refuses it, and it lets the library's malloc differ from the program's
// within one namespace.) Memory never crosses between the namespaces: the library copies the
// texts it is given and frees what it made itself in workbook_close.
#include <xlsxwriter.h>

namespace beacon::sheets {

struct XlsxWriterApi
{
    decltype(&::workbook_new) workbookNew;
    decltype(&::workbook_add_worksheet) workbookAddWorksheet;
    decltype(&::workbook_validate_sheet_name) workbookValidateSheetName;
    decltype(&::workbook_set_properties) workbookSetProperties;
    decltype(&::worksheet_write_string) worksheetWriteString;
    decltype(&::worksheet_write_number) worksheetWriteNumber;
    decltype(&::workbook_add_format) workbookAddFormat;
    decltype(&::format_set_num_format) formatSetNumFormat;
    decltype(&::workbook_close) workbookClose;
    decltype(&::lxw_strerror) errorText;

    // Loads the library on first use; raises SheetError when it is missing.
    static const XlsxWriterApi& get();
};

} // namespace beacon::sheets
