// The dependency of needs_absent.cpp, built where the loader never looks.
int vorn_absent_function() {
    return 41;
}
