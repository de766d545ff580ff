// A library that is there but needs one that is not on any search path: a
// client library installed without a library it depends on.
int vorn_absent_function();

extern "C" int vorn_needs_absent_function() {
    return vorn_absent_function() + 1;
}
