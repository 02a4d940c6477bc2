#include "crashhandler.h"

#include "crashrecord.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

static_assert(CrashHandler::maxFrames == CrashRecord::maxFrames, "a record is read as far as it is written");

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int fatalSignalCount = sizeof(fatalSignals) / sizeof(fatalSignals[0]);

// Everything the handler reads is set up before it is installed: it must not allocate.
struct sigaction previousActions[fatalSignalCount];
bool installed = false;
char recordPath[PATH_MAX];
void *frames[CrashHandler::maxFrames];
char copyBuffer[4096];

// The thread that is writing a record; another thread that crashes meanwhile waits for
// the process to end rather than end it before the record is complete.
std::atomic<long> writingThread{0};

// The scope is swapped in whole. A handler claims writingThread before it loads the scope,
// so a copy retired by an earlier swap can be in a handler's hands only if that claim
// came before the swap that follows it: setScope frees a retired copy only while no
// record is being written, and once one is, it frees nothing more (the process ends).
std::atomic<QByteArray *> scope{nullptr};
QByteArray *retiredScope = nullptr;
std::mutex scopeLock;

int openNewRecord(const char *t_path)
{
    // Never through a link, never over a file that stands there: the folder is the
    // user's, but the name is easy to guess.
    return ::open(t_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::atomic<CrashHandler::RecordOpener> recordOpener{openNewRecord};

// Large enough for the unwinder and the instrumented handler of a sanitizer build.
constexpr size_t alternateStackSize = 256 * 1024;
void *alternateStack = nullptr;
stack_t previousAlternateStack;

// The alternate stack that prepareThread gave a thread; it goes with the thread, and the
// one it replaced (a sanitizer's, too small for the handler) is put back for its owner.
struct ThreadStack
{
    void *memory = nullptr;
    stack_t previous{};

    ~ThreadStack()
    {
        if (!memory)
            return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory)
            ::sigaltstack(&previous, nullptr);
        std::free(memory);
    }
};
thread_local ThreadStack threadStack;

void writeAll(int t_fd, const char *t_data, size_t t_size)
{
    while (t_size > 0) {
        const ssize_t written = ::write(t_fd, t_data, t_size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        t_data += written;
        t_size -= static_cast<size_t>(written);
    }
}

void writeText(int t_fd, const char *t_text)
{
    writeAll(t_fd, t_text, std::strlen(t_text));
}

void writeNumber(int t_fd, const char *t_key, unsigned long long t_value, bool t_hex, bool t_negative = false)
{
    char digits[32];
    int at = sizeof(digits);
    digits[--at] = '\n';
    const unsigned base = t_hex ? 16 : 10;
    do {
        digits[--at] = "0123456789abcdef"[t_value % base];
        t_value /= base;
    } while (t_value > 0);
    if (t_hex) {
        digits[--at] = 'x';
        digits[--at] = '0';
    }
    if (t_negative)
        digits[--at] = '-';
    writeText(t_fd, t_key);
    writeAll(t_fd, digits + at, sizeof(digits) - at);
}

void writeSigned(int t_fd, const char *t_key, long long t_value)
{
    const bool negative = t_value < 0;
    writeNumber(t_fd, t_key, negative ? 0ULL - static_cast<unsigned long long>(t_value) : t_value, false, negative);
}

unsigned long long faultingInstruction(const void *t_context)
{
    const auto *context = static_cast<const ucontext_t *>(t_context);
#if defined(__x86_64__)
    return static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<unsigned long long>(context->uc_mcontext.pc);
#else
    Q_UNUSED(context)
    return 0;
#endif
}

bool carriesAddress(int t_signal)
{
    return t_signal == SIGSEGV || t_signal == SIGBUS || t_signal == SIGILL || t_signal == SIGFPE;
}

void writeRecord(int t_signal, const siginfo_t *t_info, const void *t_context)
{
    const int fd = recordOpener.load()(recordPath);
    if (fd < 0)
        return;
    writeSigned(fd, CrashRecord::Key::signal, t_signal);
    writeSigned(fd, CrashRecord::Key::code, t_info ? t_info->si_code : 0);
    if (t_info && carriesAddress(t_signal) && t_info->si_code > 0)
        writeNumber(fd, CrashRecord::Key::address, reinterpret_cast<unsigned long long>(t_info->si_addr), true);
    if (t_context) {
        const unsigned long long pc = faultingInstruction(t_context);
        if (pc != 0)
            writeNumber(fd, CrashRecord::Key::pc, pc, true);
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    writeSigned(fd, CrashRecord::Key::time, now.tv_sec);

    const int count = ::backtrace(frames, CrashHandler::maxFrames);
    for (int i = 0; i < count; ++i)
        writeNumber(fd, CrashRecord::Key::frame, reinterpret_cast<unsigned long long>(frames[i]), true);

    if (const QByteArray *current = scope.load()) {
        writeText(fd, CrashRecord::Key::scope);
        writeAll(fd, current->constData(), static_cast<size_t>(current->size()));
        writeText(fd, "\n");
    }

    writeText(fd, CrashRecord::Key::maps);
    writeText(fd, "\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        for (;;) {
            const ssize_t got = ::read(maps, copyBuffer, sizeof(copyBuffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            writeAll(fd, copyBuffer, static_cast<size_t>(got));
        }
        ::close(maps);
    }
    ::close(fd);
}

int indexOf(int t_signal)
{
    for (int i = 0; i < fatalSignalCount; ++i) {
        if (fatalSignals[i] == t_signal)
            return i;
    }
    return -1;
}

void onFatalSignal(int t_signal, siginfo_t *t_info, void *t_context)
{
    const int savedErrno = errno;
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (writingThread.compare_exchange_strong(expected, self)) {
        writeRecord(t_signal, t_info, t_context);
    } else if (expected != self) {
        const timespec pause{0, 10 * 1000 * 1000};
        for (int i = 0; i < 300; ++i)
            ::nanosleep(&pause, nullptr);
    }

    // The action from before takes over; an ignored fatal signal ends the process anyway.
    const int index = indexOf(t_signal);
    struct sigaction previous = previousActions[index];
    if (previous.sa_handler == SIG_IGN)
        previous.sa_handler = SIG_DFL;
    ::sigaction(t_signal, &previous, nullptr);
    // A fault of the processor happens again when the handler returns, and so reaches a
    // handler from before with its own details. A signal that was sent (kill, abort) is
    // sent again; with the default action it is sent in any case, so that the process
    // surely ends by it. It stays blocked until this handler returns.
    const bool sent = !t_info || t_info->si_code <= 0;
    if (sent || previous.sa_handler == SIG_DFL)
        ::raise(t_signal);
    errno = savedErrno;
}

} // namespace

bool CrashHandler::install(const QString &t_recordPath)
{
    const QByteArray path = t_recordPath.toLocal8Bit();
    if (path.isEmpty() || path.size() >= static_cast<int>(sizeof(recordPath)))
        return false;
    std::memcpy(recordPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    if (installed)
        return true;

    // backtrace loads the unwinder on its first call, which allocates: never in the handler.
    void *warmUp[1];
    ::backtrace(warmUp, 1);

    if (!alternateStack)
        alternateStack = std::malloc(alternateStackSize);
    if (alternateStack) {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = alternateStackSize;
        stack.ss_flags = 0;
        ::sigaltstack(&stack, &previousAlternateStack);
    }

    struct sigaction action
    {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &previousActions[i]);
    installed = true;
    return true;
}

void CrashHandler::uninstall()
{
    if (!installed)
        return;
    for (int i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    if (alternateStack)
        ::sigaltstack(&previousAlternateStack, nullptr);
    installed = false;
}

bool CrashHandler::isInstalled()
{
    return installed;
}

void CrashHandler::prepareThread()
{
    if (threadStack.memory)
        return;
    // The thread that installed the handler has one of the right size already.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0
        || (!(current.ss_flags & SS_DISABLE) && current.ss_size >= alternateStackSize))
        return;
    void *memory = std::malloc(alternateStackSize);
    if (!memory)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternateStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) == 0) {
        threadStack.memory = memory;
        threadStack.previous = current;
    } else {
        std::free(memory);
    }
}

void CrashHandler::setScope(const QByteArray &t_scope)
{
    const std::lock_guard<std::mutex> guard(scopeLock);
    QByteArray *previous = scope.exchange(new QByteArray(t_scope));
    if (writingThread.load() == 0)
        delete retiredScope;
    retiredScope = previous;
}

void CrashHandler::setRecordOpener(RecordOpener t_opener)
{
    recordOpener.store(t_opener ? t_opener : openNewRecord);
}
