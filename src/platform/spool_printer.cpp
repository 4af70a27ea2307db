// The printer as the system print spooler: each request one job of lp.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/printer.h"
#include "platform/timed_write.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace trovian {
namespace {

// Fixed arguments but the job's title, which is one argument of its own
// (no shell sees it). -s keeps lp's "request id" line off the terminal.
char kLp[] = "lp";
char kSilent[] = "-s";
char kTitleOption[] = "-t";
constexpr std::string_view kUnnamedJob = "Trovian";

// How the spooler's text filter lays out the listing. A PDF printer's
// page is printable to its edges, so the job brings its own margins: half
// an inch (36 points) all round. Within them a page of the listing (62
// lines of 79 characters, then a form feed) fits A4 and Letter alike at 12
// characters and 7 lines to the inch, so the listing's pages stay whole.
char kOption[] = "-o";
char kLeftMargin[] = "page-left=36";
char kRightMargin[] = "page-right=36";
char kTopMargin[] = "page-top=36";
char kBottomMargin[] = "page-bottom=36";
char kCharactersPerInch[] = "cpi=12";
char kLinesPerInch[] = "lpi=7";

// A socket rather than a pipe: a write after lp has gone fails with EPIPE
// instead of raising SIGPIPE.
ssize_t SendQuietly(int fd, const void* data, std::size_t size) {
    return send(fd, data, size, MSG_NOSIGNAL);
}

// Line ends and form feeds stay controls; every other byte is its CP437
// character.
std::string ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    for (char byte : bytes) {
        auto code = static_cast<std::uint8_t>(byte);
        if (code == '\r' || code == '\n' || code == '\f') {
            text += byte;
        } else {
            AppendUtf8(Cp437ToUnicode(code), text);
        }
    }
    return text;
}

class SpoolPrinter : public Printer {
  public:
    explicit SpoolPrinter(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    ~SpoolPrinter() override { Abandon(); }

    void NameJob(std::string_view title) override { title_ = ToUtf8(title); }

    PrinterStatus Begin() override {
        Abandon();
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return StatusOf(errno);
        UniqueFd ours(ends[0]), theirs(ends[1]);
        int error = Spawn(theirs.Get());
        theirs.Reset();
        if (error != 0) return StatusOf(error);
        fcntl(ours.Get(), F_SETFL, fcntl(ours.Get(), F_GETFL) | O_NONBLOCK);
        socket_ = std::move(ours);
        // This glibc declares pidfd_open without C linkage; the system call does the same.
        pidfd_.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
        return PrinterStatus::Ready;
    }

    PrinterStatus Send(std::string_view bytes) override {
        if (!socket_) return PrinterStatus::IoError;
        return WriteWithin(socket_.Get(), ToUtf8(bytes), timeout_, SendQuietly);
    }

    // The end of lp's input submits the job; lp says by its exit status
    // whether the spooler took it.
    PrinterStatus End() override {
        if (pid_ <= 0) return PrinterStatus::IoError;
        socket_.Reset();
        if (!ExitsWithin(timeout_)) {
            Abandon();
            return PrinterStatus::TimeOut;
        }
        int status = Reap();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? PrinterStatus::Ready
                                                             : PrinterStatus::IoError;
    }

    // lp is stopped before its input ends, since the end of its input
    // would submit the job: the input stays open until lp has gone, also
    // when it outlives the request to stop.
    void Abandon() override {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            if (!ExitsWithin(timeout_)) kill(-pid_, SIGKILL);
            Reap();
        }
        socket_.Reset();
    }

  private:
    // Starts lp with input on the given socket; 0 or an errno.
    int Spawn(int input) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, input, STDIN_FILENO);
        // Whatever lp says must not land on the program's screen.
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

        // The terminal backend blocks the stop signals and ignores SIGPIPE;
        // lp gets the defaults.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        // A session of its own: lp cannot read from or write to the program's
        // terminal (a password prompt fails instead), and ending it ends its
        // children too.
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

        char* const arguments[] = {
            kLp,     kSilent,       kOption,      kLeftMargin,   kOption, kRightMargin,
            kOption, kTopMargin,    kOption,      kBottomMargin, kOption, kCharactersPerInch,
            kOption, kLinesPerInch, kTitleOption, title_.data(), nullptr};
        int error = posix_spawnp(&pid_, kLp, &files, &attributes, arguments, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) pid_ = 0;
        return error;
    }

    // Waits in poll on the process descriptor, not in a loop.
    bool ExitsWithin(std::chrono::milliseconds timeout) {
        if (!pidfd_) return true;  // no descriptor: waitpid below blocks
        pollfd exited{pidfd_.Get(), POLLIN, 0};
        int ready;
        do {
            ready = poll(&exited, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    int Reap() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        pidfd_.Reset();
        return status;
    }

    std::chrono::milliseconds timeout_;
    std::string title_{kUnnamedJob};
    UniqueFd socket_;
    pid_t pid_ = 0;
    UniqueFd pidfd_;
};

}  // namespace

std::unique_ptr<Printer> MakeSpoolPrinter(std::chrono::milliseconds timeout) {
    return std::make_unique<SpoolPrinter>(timeout);
}

}  // namespace trovian
