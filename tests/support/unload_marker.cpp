// A library that leaves marks beside itself: "<its path>.loaded" when it is
// loaded, and "<its path>.unloaded" when its unload code runs, holding how it
// went on Windows ("FreeLibrary" or "process exit"; "unload" elsewhere, where
// the two cannot be told apart). Copies of it stand for libraries a test
// wants to see loaded, unloaded, or left loaded by a quick exit.
#include <string>

#ifdef _WIN32
#include <windows.h>

namespace {

HMODULE self = nullptr;

void Mark(const wchar_t* suffix, const char* text) {
    wchar_t path[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    const std::wstring file = std::wstring(path, length) + suffix;
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(std::char_traits<char>::length(text)), &written,
              nullptr);
    CloseHandle(handle);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        Mark(L".loaded", "loaded");
    } else if (reason == DLL_PROCESS_DETACH) {
        // A null `reserved` is FreeLibrary; otherwise the process is ending.
        Mark(L".unloaded", reserved == nullptr ? "FreeLibrary" : "process exit");
    }
    return TRUE;
}

#else
#include <dlfcn.h>
#include <fstream>

namespace {

void Mark(const char* suffix, const char* text) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Mark), &info) == 0 || info.dli_fname == nullptr)
        return;
    std::ofstream(std::string(info.dli_fname) + suffix) << text;
}

__attribute__((constructor)) void Loaded() {
    Mark(".loaded", "loaded");
}

__attribute__((destructor)) void Unloaded() {
    Mark(".unloaded", "unload");
}

} // namespace
#endif
