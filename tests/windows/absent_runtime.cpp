// Linked against by client_needs_runtime.cpp, then kept off every search path.
extern "C" __declspec(dllexport) int vorn_absent_runtime() {
    return 7;
}
