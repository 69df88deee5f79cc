#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "error.h"

namespace tovi_cli {

namespace {

// One pending file at a time; kept in static storage for the handlers.
char pending[PATH_MAX + 64];
volatile std::sig_atomic_t has_pending = 0;

void remove_pending() {
    if (has_pending) ::unlink(pending);
    has_pending = 0;
}

extern "C" void on_signal(int sig) {
    if (has_pending) ::unlink(pending);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(remove_pending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // A signal that the caller ignores (nohup, a shell's background job)
        // stays ignored.
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(sig, on_signal);
    }
}

[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw Refusal("cannot write " + path + ": " + why);
}

// The file that a chain of symbolic links ends at, existing or not.
std::string link_target(const std::string &path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string to(PATH_MAX, '\0');
        const ssize_t got = ::readlink(p.c_str(), to.data(), to.size());
        if (got < 0) refuse(path, std::strerror(errno));
        to.resize(static_cast<std::size_t>(got));
        const std::size_t slash = p.rfind('/');
        p = to.starts_with('/') || slash == std::string::npos ? to : p.substr(0, slash + 1) + to;
    }
    refuse(path, std::strerror(ELOOP));
}

}  // namespace

OutputFile::OutputFile(const std::string &path, const std::vector<std::string> &inputs) : path_(path) {
    if (path == "-") {
        stream_ = stdout;
        direct_ = true;
        return;
    }
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        for (const std::string &input : inputs) {
            struct stat in;
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
                refuse(path, input == path ? "it is an input file" : "it is the input file " + input);
        }
        if (S_ISDIR(st.st_mode)) refuse(path, std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode)) {
            // A device, a FIFO, a socket: written as it is, never replaced.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) refuse(path, std::strerror(errno));
            stream_ = ::fdopen(fd, "w");
            if (!stream_) {
                const int error = errno;
                ::close(fd);
                refuse(path, std::strerror(error));
            }
            direct_ = true;
            return;
        }
        // Replacing a file that its owner made read-only would undo that
        // (and root may write anything, so the bits decide, not access()).
        if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
            refuse(path, "it is read-only");
    }
    const std::string target = link_target(path);
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) refuse(path, "not a file name");
    target_ = target;
    temporary_ = dir + "." + base + ".XXXXXX";
    if (temporary_.size() >= sizeof pending) refuse(path, "name too long");
    install_handlers();
    std::strcpy(pending, temporary_.c_str());
    const int fd = ::mkstemp(pending);
    if (fd < 0) refuse(path, std::strerror(errno));
    temporary_ = pending;
    has_pending = 1;
    // mkstemp makes the file private; the result gets the mode of the file
    // it replaces, else the usual one.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        const int error = errno;
        ::close(fd);
        remove_pending();
        refuse(path, std::strerror(error));
    }
}

OutputFile::~OutputFile() {
    if (stream_ && stream_ != stdout) std::fclose(stream_);
    remove_pending();
}

void OutputFile::commit() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int error = errno;
    if (stream_ == stdout) {
        if (!written) throw Refusal("cannot write to standard output");
        return;
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) refuse(path_, std::strerror(written ? errno : error));
    if (direct_) return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) refuse(path_, std::strerror(errno));
    has_pending = 0;
}

}  // namespace tovi_cli
