/*
 * Fills a TLibzip table by looking up each libzip function the program needs by name in a shared
 * library, and keeps one table for the whole process. Load resolves the names one after another
 * and keeps the library's message when one is missing. Libzip() builds the table on its first call
 * and then gives the same table to every caller.
 */
#include "core/zip/Libzip.h"
#include "platform/SharedLibrary.h"

namespace qm {

TLibzip TLibzip::Load(const char* fileName)
{
    TLibzip f;
    TSharedLibrary library(fileName);
    // The && chain stops at the first name that cannot be resolved, so every pointer after it
    // stays null; Error then holds the library's message and IsLoaded gives false.
    const bool found = library.Resolve("zip_open", f.Open)
        && library.Resolve("zip_open_from_source", f.OpenFromSource) && library.Resolve("zip_close", f.Close)
        && library.Resolve("zip_discard", f.Discard)
        && library.Resolve("zip_register_progress_callback_with_state", f.RegisterProgressCallbackWithState)
        && library.Resolve("zip_set_default_password", f.SetDefaultPassword)
        && library.Resolve("zip_get_num_entries", f.GetNumEntries) && library.Resolve("zip_get_name", f.GetName)
        && library.Resolve("zip_name_locate", f.NameLocate) && library.Resolve("zip_stat_init", f.StatInit)
        && library.Resolve("zip_stat_index", f.StatIndex)
        && library.Resolve("zip_file_get_external_attributes", f.FileGetExternalAttributes)
        && library.Resolve("zip_file_add", f.FileAdd) && library.Resolve("zip_delete", f.Delete)
        && library.Resolve("zip_set_file_compression", f.SetFileCompression)
        && library.Resolve("zip_file_set_encryption", f.FileSetEncryption)
        && library.Resolve("zip_file_set_external_attributes", f.FileSetExternalAttributes)
        && library.Resolve("zip_source_buffer", f.SourceBuffer)
        && library.Resolve("zip_source_buffer_create", f.SourceBufferCreate)
        && library.Resolve("zip_source_file", f.SourceFile) && library.Resolve("zip_source_free", f.SourceFree)
        && library.Resolve("zip_fopen_index", f.FopenIndex) && library.Resolve("zip_fread", f.Fread)
        && library.Resolve("zip_fclose", f.Fclose) && library.Resolve("zip_error_init", f.ErrorInit)
        && library.Resolve("zip_error_fini", f.ErrorFini);
    if (!found)
        f.Error = library.Error();
    return f;
}

const TLibzip& Libzip()
{
    // A function-local static is initialised exactly once, even when first calls come from several
    // threads at once, and a failed load is kept rather than tried again.
    static const TLibzip library = TLibzip::Load("libzip.so.4");
    return library;
}

} // namespace qm
