// Preloaded (LD_PRELOAD) into a program the disk-full tests start: writes into files whose
// path begins with TKW_FULL_PATH fail with ENOSPC once TKW_FULL_AFTER bytes went into them,
// as on a disk that filled up (or with the error number TKW_FULL_ERRNO, as on a disk that
// fails). Everything else is written as usual.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<long long> room{-1};

// True when n more bytes into fd do not fit.
bool full(int fd, size_t n)
{
    static const char* prefix = std::getenv("TKW_FULL_PATH");
    if (!prefix || !*prefix) return false;
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    if (std::strncmp(target, prefix, std::strlen(prefix)) != 0) return false;
    long long expected = -1;
    if (room.load() == -1) {
        const char* after = std::getenv("TKW_FULL_AFTER");
        room.compare_exchange_strong(expected, after ? std::atoll(after) : 0);
    }
    if (room.load() < (long long)n) {
        room = 0;
        static const char* error = std::getenv("TKW_FULL_ERRNO");
        errno = error && *error ? std::atoi(error) : ENOSPC;
        return true;
    }
    room -= (long long)n;
    return false;
}

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}

extern "C" {

ssize_t write(int fd, const void* buffer, size_t n)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return full(fd, n) ? -1 : next(fd, buffer, n);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t at)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return full(fd, n) ? -1 : next(fd, buffer, n, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off64_t at)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return full(fd, n) ? -1 : next(fd, buffer, n, at);
}

ssize_t writev(int fd, const struct iovec* parts, int count)
{
    static const auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    size_t n = 0;
    for (int i = 0; i < count; ++i) n += parts[i].iov_len;
    return full(fd, n) ? -1 : next(fd, parts, count);
}

}
