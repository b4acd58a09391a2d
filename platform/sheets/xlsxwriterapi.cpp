/*
 * Resolves the libxlsxwriter functions that XlsxWriterApi holds, once per process. load() opens
 * the library in a new link-map namespace and binds the symbols one by one, stopping at the first
 * one that is missing. get() keeps that result in a function-local static and turns any recorded
 * problem into a SheetError.
 */
#include "xlsxwriterapi.h"

#include "sheeterror.h"

#include <dlfcn.h>

namespace beacon::sheets {

namespace {

struct Loaded
{
    XlsxWriterApi api{};
    QString problem;
};

// The bool result lets load() chain the lookups with &&, so the message names the first symbol
// that is absent.
template <typename F>
bool bind(void* handle, const char* name, F& target, QString& problem)
{
    target = reinterpret_cast<F>(dlsym(handle, name));
    if (!target)
        problem = QStringLiteral("chybí funkce %1").arg(QString::fromLatin1(name));
    return target != nullptr;
}

Loaded load()
{
    Loaded loaded;
    // Never closed: the library stays for the life of the process.
    void* handle = dlmopen(LM_ID_NEWLM, BEACON_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loaded.problem = QString::fromLocal8Bit(dlerror());
        return loaded;
    }
    XlsxWriterApi& api = loaded.api;
    // After the first failure the remaining pointers stay null from api{}, but get() never hands
    // out such a table.
    bind(handle, "workbook_new", api.workbookNew, loaded.problem)
        && bind(handle, "workbook_add_worksheet", api.workbookAddWorksheet, loaded.problem)
        && bind(handle, "workbook_validate_sheet_name", api.workbookValidateSheetName, loaded.problem)
        && bind(handle, "workbook_set_properties", api.workbookSetProperties, loaded.problem)
        && bind(handle, "worksheet_write_string", api.worksheetWriteString, loaded.problem)
        && bind(handle, "worksheet_write_number", api.worksheetWriteNumber, loaded.problem)
        && bind(handle, "workbook_add_format", api.workbookAddFormat, loaded.problem)
        && bind(handle, "format_set_num_format", api.formatSetNumFormat, loaded.problem)
        && bind(handle, "workbook_close", api.workbookClose, loaded.problem)
        && bind(handle, "lxw_strerror", api.errorText, loaded.problem);
    return loaded;
}

} // namespace

const XlsxWriterApi& XlsxWriterApi::get()
{
    // A failed load is never retried, so every later call throws the same error.
    static const Loaded loaded = load();
    if (!loaded.problem.isEmpty())
        throw SheetError(QStringLiteral("Knihovnu pro zápis sešitů %1 nelze načíst: %2")
                             .arg(QStringLiteral(BEACON_XLSXWRITER_SONAME), loaded.problem));
    return loaded.api;
}

} // namespace beacon::sheets
