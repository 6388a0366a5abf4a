// Preloaded into the kestrovan tool by its tests: raises SIGTERM at the
// edge of putting an output in place, which no outside timing could hit.
// KESTROVAN_TEST_SIGNAL says where:
//   before-naming  in the last fsync, after the last write and before the
//                  output is given its name;
//   after-naming   right after the first link or rename that names it.
// Each raises once per process; without the variable nothing changes.
// With KESTROVAN_TEST_NO_UNNAMED_FILES set, the file system seems to have
// no unnamed files (O_TMPFILE), as some have not.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool raised = false;

bool Asked(const char* where) {
    const char* value = std::getenv("KESTROVAN_TEST_SIGNAL");
    return value != nullptr && std::strcmp(value, where) == 0 && !raised;
}

void RaiseIf(const char* where) {
    if (!Asked(where)) return;
    raised = true;
    raise(SIGTERM);
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The build hides symbols by default; these must replace the C library's.
#define KESTROVAN_REPLACES __attribute__((visibility("default")))

extern "C" {

KESTROVAN_REPLACES int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned));
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("KESTROVAN_TEST_NO_UNNAMED_FILES") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

KESTROVAN_REPLACES int fsync(int fd) {
    RaiseIf("before-naming");
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

KESTROVAN_REPLACES int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0) RaiseIf("after-naming");
    return result;
}

KESTROVAN_REPLACES int rename(const char* from, const char* to) {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0) RaiseIf("after-naming");
    return result;
}

KESTROVAN_REPLACES int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0) RaiseIf("after-naming");
    return result;
}

}  // extern "C"
