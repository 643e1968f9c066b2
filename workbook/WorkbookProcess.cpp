// Reading a workbook in a child process: the helper program (tkw-readbook, beside this one)
// caps its own address space and processor time, reads the sheet and writes the rows to its
// standard output; this side bounds the time and everything the child sends. Whatever goes
// wrong in the reading libraries stays in the child.
#include "Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The stream: a header, then frames of one byte of kind: 'R' a row (cell count, then each
// cell's length and UTF-8 bytes), 'P' the child's peak resident size in KiB, 'E' the error
// message, 'D' the end (row count). Numbers are 4-byte little-endian.
const QByteArray Header("TKWB1\n");
constexpr quint32 MaxCellBytes = 1 << 20;   // far above a cell's 32,767 characters
// All the text handed back: a small .xlsx can repeat one long shared string in every cell,
// which the child holds once but this side would hold once per cell. The child counts it
// as the rows are read and refuses the file the moment it passes, before sending that row.
constexpr qint64 MaxTextBytes = qint64(512) << 20;

void put32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tkw-readbook");
}

// Reads frames as the bytes arrive, each row handed on as soon as it is whole; everything
// the child claims is checked.
class FrameReader {
public:
    FrameReader(int columns, const Workbook::RowSink& sink) : m_columns(columns), m_sink(sink) {}
    enum State { More, Done, Failed, Bad };

    State feed(const char* data, qsizetype n)
    {
        m_buffer.append(data, n);
        for (;;) {
            const State s = step();
            if (s != More || m_stalled) {
                m_stalled = false;
                compact();
                return s;
            }
        }
    }
    QString error() const { return m_error; }
    long peakKiB() const { return m_peakKiB; }

private:
    bool have(qsizetype n) const { return m_buffer.size() - m_at >= n; }
    quint32 get32()
    {
        const auto* p = reinterpret_cast<const uchar*>(m_buffer.constData() + m_at);
        m_at += 4;
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    void compact()
    {
        if (m_at > (1 << 20) || m_at == m_buffer.size()) {
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
    }
    // One frame when it is complete; More with m_stalled when more bytes are needed.
    State step()
    {
        const qsizetype start = m_at;
        const qint64 textBytes = m_textBytes;
        auto stall = [&] {
            m_at = start;
            m_textBytes = textBytes;
            m_stalled = true;
            return More;
        };
        if (!m_headerSeen) {
            if (!have(Header.size())) return stall();
            if (m_buffer.mid(m_at, Header.size()) != Header) return Bad;
            m_at += Header.size();
            m_headerSeen = true;
            return More;
        }
        if (!have(5)) return stall();
        const char kind = m_buffer.at(m_at++);
        const quint32 count = get32();
        if (kind == 'D') return count == m_rows ? Done : Bad;
        if (kind == 'P') {
            m_peakKiB = count;
            return More;
        }
        if (kind == 'E') {
            if (count > MaxCellBytes) return Bad;
            if (!have(count)) return stall();
            m_error = QString::fromUtf8(m_buffer.constData() + m_at, count);
            m_at += count;
            return Failed;
        }
        if (kind != 'R' || count != quint32(m_columns) || m_rows >= quint32(Workbook::MaxRows)) return Bad;
        // The lengths first: the row's text is decoded once, when all of it is here.
        const qsizetype cellsAt = m_at;
        for (int c = 0; c < m_columns; ++c) {
            if (!have(4)) return stall();
            const quint32 length = get32();
            if (length > MaxCellBytes || (m_textBytes += length) > MaxTextBytes) return Bad;
            if (!have(length)) return stall();
            m_at += length;
        }
        m_at = cellsAt;
        QStringList row;
        row.reserve(m_columns);
        for (int c = 0; c < m_columns; ++c) {
            const quint32 length = get32();
            row << QString(m_utf8.decode(QByteArrayView(m_buffer.constData() + m_at, length)));
            m_at += length;
        }
        ++m_rows;
        m_sink(row);
        return More;
    }

    int m_columns;
    const Workbook::RowSink& m_sink;
    quint32 m_rows = 0;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_headerSeen = false;
    bool m_stalled = false;
    QString m_error;
    long m_peakKiB = 0;
    qint64 m_textBytes = 0;
    // Each cell as it stands: QString::fromUtf8 would drop a byte-order mark that begins one.
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// The largest resident size of this process since it started the program, in KiB.
quint32 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toUInt();
    return 0;
}

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

} // namespace

namespace Workbook {

void streamIsolated(const QString& path, int columns, const RowSink& sink, const std::function<bool()>& keepWaiting,
                    const Limits& limits, ReadReport* report)
{
    auto unreadable = [&path](const QString& why) {
        return WorkbookError(QStringLiteral("文件“%1”无法读取：%2").arg(path, why));
    };
    const QString helper = helperPath();
    if (!QFileInfo(helper).isExecutable()) throw unreadable(QStringLiteral("找不到读取程序%1。").arg(helper));

    Pipe out;
    if (::pipe2(out.fd, O_CLOEXEC) != 0) throw unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    const QByteArray program = QFile::encodeName(helper);
    const QByteArray file = QFile::encodeName(path);
    const QByteArray cols = QByteArray::number(columns), mem = QByteArray::number(limits.memoryMiB),
                     secs = QByteArray::number(limits.seconds), parent = QByteArray::number(::getpid());
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--columns"), const_cast<char*>(cols.constData()),
                    const_cast<char*>("--memory-mib"), const_cast<char*>(mem.constData()),
                    const_cast<char*>("--seconds"), const_cast<char*>(secs.constData()),
                    const_cast<char*>("--parent"), const_cast<char*>(parent.constData()), const_cast<char*>("--"),
                    const_cast<char*>(file.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw unreadable(QString::fromLocal8Bit(std::strerror(rc)));
    ::close(out.fd[1]);
    out.fd[1] = -1;
    // Room for the child to read on while this side stores what came (best effort).
    ::fcntl(out.fd[0], F_SETPIPE_SZ, 1 << 20);

    // Reads until the child closes its output, the time is up or the user stops. Only the time
    // spent waiting for the child counts against its limit: while this side stores rows the
    // child waits on the full pipe, and that is not the reading's time.
    QElapsedTimer clock, poll;
    clock.start();
    qint64 waited = 0;
    FrameReader frames(columns, sink);
    FrameReader::State state = FrameReader::More;
    enum { Running, TimedOut, Stopped, SinkFailed } ending = Running;
    std::exception_ptr sinkFailure;
    char buffer[65536];
    for (;;) {
        const qint64 left = qint64(limits.seconds) * 1000 - waited;
        if (left <= 0) {
            ending = TimedOut;
            break;
        }
        if (keepWaiting && !keepWaiting()) {
            ending = Stopped;
            break;
        }
        pollfd p{out.fd[0], POLLIN, 0};
        poll.start();
        const int ready = ::poll(&p, 1, int(qMin<qint64>(left, 100)));
        waited += poll.elapsed();
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(out.fd[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        try {
            if (state == FrameReader::More) state = frames.feed(buffer, n);
        } catch (...) {
            sinkFailure = std::current_exception();
            ending = SinkFailed;
            break;
        }
        if (state == FrameReader::Bad) break;
    }
    if (ending != Running || state == FrameReader::Bad) ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    if (report) {
        // The child's own figure; the kernel's counts the parent's size before the program started.
        report->peakKiB = frames.peakKiB() > 0 ? frames.peakKiB() : usage.ru_maxrss;
        report->seconds = clock.elapsed() / 1000.0;
    }

    if (ending == SinkFailed) std::rethrow_exception(sinkFailure);
    if (ending == Stopped) throw ImportCancelled();
    if (ending == TimedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        throw unreadable(QStringLiteral("读取超过%1秒仍未完成。").arg(limits.seconds));
    if (state == FrameReader::Failed) throw WorkbookError(frames.error());
    if (state == FrameReader::Done && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        throw unreadable(QStringLiteral("读取所需的内存超过%1 MB。").arg(limits.memoryMiB));
    throw unreadable(QStringLiteral("读取程序意外终止（文件可能已损坏，或读取所需的内存超过%1 MB）。").arg(limits.memoryMiB));
}

Cells readIsolated(const QString& path, int columns, const std::function<bool()>& keepWaiting, const Limits& limits,
                   ReadReport* report)
{
    Cells out;
    streamIsolated(path, columns, [&out](const QStringList& row) { out << row; }, keepWaiting, limits, report);
    return out;
}

int readerMain(int argc, char** argv)
{
    int columns = 0;
    long memoryMiB = 0, seconds = 0, parent = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--" && i + 1 < argc) {
            path = argv[++i];
        } else if (i + 1 < argc && (a == "--columns" || a == "--memory-mib" || a == "--seconds" || a == "--parent")) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            if (a == "--columns") columns = int(v);
            else if (a == "--memory-mib") memoryMiB = v;
            else if (a == "--parent") parent = v;
            else seconds = v;
        }
    }
    if (!path || columns <= 0 || columns > MaxColumns) return 2;
    // The reading serves the program alone: it ends with the program, also one that was
    // killed, and one already gone before this line left the reading orphaned.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent > 0 && ::getppid() != pid_t(parent)) return 2;
    // Nothing of the program's (its database file or connection) stays open in here.
    ::close_range(3, ~0U, 0);
    // The caps first, before the file is touched; no core file of a crash.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow memory: a build
    // under it keeps every cap but this one.
    memoryMiB = 0;
#endif
    if (memoryMiB > 0) {
        const rlimit mem{rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20};
        ::setrlimit(RLIMIT_AS, &mem);
    }
    if (seconds > 0) {
        const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }

    // Each row goes out as soon as it is read, in whole frames, so an error can follow.
    struct OutputClosed {};
    QByteArray out = Header;
    auto send = [&out](bool all) {
        if (out.size() < (all ? 1 : 1 << 16)) return;
        if (!writeAll(STDOUT_FILENO, out)) throw OutputClosed{};
        out.clear();
    };
    quint32 rows = 0;
    qint64 textBytes = 0;
    QList<QByteArray> texts(columns);
    const QString file = QFile::decodeName(path);
    try {
        readActiveSheet(file, columns, [&](const QStringList& row) {
            for (int c = 0; c < columns; ++c) textBytes += (texts[c] = row.value(c).toUtf8()).size();
            if (textBytes > MaxTextBytes)
                throw WorkbookError(QStringLiteral("无法读取EXCEL文件“%1”：工作表中的内容超过%2 MB。").arg(file).arg(MaxTextBytes >> 20));
            out += 'R';
            put32(out, quint32(columns));
            for (const QByteArray& text : texts) {
                put32(out, quint32(text.size()));
                // A long text goes out by itself rather than through the buffer.
                if (text.size() >= (1 << 16)) {
                    send(true);
                    if (!writeAll(STDOUT_FILENO, text)) throw OutputClosed{};
                } else {
                    out += text;
                }
            }
            ++rows;
            send(false);
        });
        out += 'P';
        put32(out, peakKiB());
        out += 'D';
        put32(out, rows);
    } catch (const WorkbookError& e) {
        const QByteArray text = e.message().toUtf8().left(MaxCellBytes);
        out += 'P';
        put32(out, peakKiB());
        out += 'E';
        put32(out, quint32(text.size()));
        out += text;
    } catch (const OutputClosed&) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return writeAll(STDOUT_FILENO, out) ? 0 : 1;
}

}
