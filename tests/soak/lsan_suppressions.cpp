// Leak-sanitizer suppressions of this test program: fontconfig keeps a cache for the process's life.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
