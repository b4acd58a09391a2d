// The sanitizer defaults of the programs that run the web engine (the map's tests, the report
// maps' tests and the scenes program), compiled into them and in effect only when they are built
// with AddressSanitizer (the sanitizer run of scripts/sanitize.sh). The engine's own code does two
// things the sanitizers report and we cannot mend: it frees some of its objects with a sized
// delete of another type than it made (in its page adapter's destructor), and it leaves its
// browser-side objects, and what its threads took from the device and font libraries, for the end
// of the process. So these programs skip the sized-delete check and accept leaks inside the engine
// and inside those two libraries, which our code never calls; every other check and every other
// leak still fails them. The run's own suppressions (LSAN_OPTIONS) are read as well.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BEACON_WEBENGINE_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BEACON_WEBENGINE_SANITIZER 1
#endif

#ifdef BEACON_WEBENGINE_SANITIZER
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libudev.so\n"
           "leak:libfontconfig.so\n";
}
#endif
