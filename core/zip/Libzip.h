#pragma once
#include <zip.h>

#include <string>

namespace qm {

// The functions of libzip the program calls, looked up in the library when
// an archive is first opened instead of linked: the program starts without
// libzip (and the compression libraries it brings). Each pointer has the
// type of the function declared in <zip.h>.
struct TLibzip {
    decltype(&::zip_open) Open = nullptr;
    decltype(&::zip_open_from_source) OpenFromSource = nullptr;
    decltype(&::zip_close) Close = nullptr;
    decltype(&::zip_discard) Discard = nullptr;
    decltype(&::zip_register_progress_callback_with_state) RegisterProgressCallbackWithState = nullptr;
    decltype(&::zip_set_default_password) SetDefaultPassword = nullptr;
    decltype(&::zip_get_num_entries) GetNumEntries = nullptr;
    decltype(&::zip_get_name) GetName = nullptr;
    decltype(&::zip_name_locate) NameLocate = nullptr;
    decltype(&::zip_stat_init) StatInit = nullptr;
    decltype(&::zip_stat_index) StatIndex = nullptr;
    decltype(&::zip_file_get_external_attributes) FileGetExternalAttributes = nullptr;
    decltype(&::zip_file_add) FileAdd = nullptr;
    decltype(&::zip_delete) Delete = nullptr;
    decltype(&::zip_set_file_compression) SetFileCompression = nullptr;
    decltype(&::zip_file_set_encryption) FileSetEncryption = nullptr;
    decltype(&::zip_file_set_external_attributes) FileSetExternalAttributes = nullptr;
    decltype(&::zip_source_buffer) SourceBuffer = nullptr;
    decltype(&::zip_source_buffer_create) SourceBufferCreate = nullptr;
    decltype(&::zip_source_file) SourceFile = nullptr;
    decltype(&::zip_source_free) SourceFree = nullptr;
    decltype(&::zip_fopen_index) FopenIndex = nullptr;
    decltype(&::zip_fread) Fread = nullptr;
    decltype(&::zip_fclose) Fclose = nullptr;
    decltype(&::zip_error_init) ErrorInit = nullptr;
    decltype(&::zip_error_fini) ErrorFini = nullptr;

    // Why the library cannot be used, naming it; empty when every function
    // was found.
    std::string Error;
    bool IsLoaded() const { return Error.empty(); }

    // Opens the library of that file name and looks every function up.
    // Never throws: a failure is kept in Error.
    static TLibzip Load(const char* fileName);
};

// libzip ("libzip.so.4"), opened on the first call (from any thread). When
// it cannot be loaded, every call gives the same table with Error set; an
// archive then cannot be opened, and the caller says why.
const TLibzip& Libzip();

} // namespace qm
