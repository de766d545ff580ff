// A library that loads but offers none of the Firebird client's entry points.
extern "C" __declspec(dllexport) int vorn_client_standin() {
    return 1;
}
