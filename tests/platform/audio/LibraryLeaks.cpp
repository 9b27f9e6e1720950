// libsndfile 1.2.0 does not free the Vorbis stream information of an Ogg file whose headers are
// cut short when it refuses to open it (the damaged-bytes cases do exactly that): a leak inside
// the library, on a path that only damaged files take, which the leak checker of the sanitizer
// build is told to pass over. Any other leak still fails the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
