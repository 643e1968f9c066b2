// Preloaded (LD_PRELOAD) into a program the lock tests start: no lock of an open file
// description is taken (F_OFD_SETLK and the like fail with ENOLCK), as on a network share
// whose lock service is down. Every other call goes through.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

extern "C" {

int fcntl(int fd, int cmd, ...)
{
    if (cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK) {
        errno = ENOLCK;
        return -1;
    }
    // The argument is passed on as a pointer, as the C library itself reads it; fcntl64 is
    // the same call on a 64-bit system.
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    static const auto next = reinterpret_cast<int (*)(int, int, ...)>(::dlsym(RTLD_NEXT, "fcntl64"));
    return next(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) __attribute__((alias("fcntl")));

}
