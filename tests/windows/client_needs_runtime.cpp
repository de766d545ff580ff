// A library whose loading fails for want of another DLL, as a client library
// copied without its runtime does.
extern "C" __declspec(dllimport) int vorn_absent_runtime();

extern "C" __declspec(dllexport) int vorn_client_needs_runtime() {
    return vorn_absent_runtime();
}
