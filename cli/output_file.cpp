#include "output_file.h"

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
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_signal);
}

}  // namespace

OutputFile::OutputFile(const std::string &path) : path_(path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) throw Refusal("cannot write " + path + ": not a file name");
    temporary_ = dir + "." + base + ".XXXXXX";
    if (temporary_.size() >= sizeof pending) throw Refusal("cannot write " + path + ": name too long");
    install_handlers();
    std::strcpy(pending, temporary_.c_str());
    const int fd = ::mkstemp(pending);
    if (fd < 0) throw Refusal("cannot write " + path + ": " + std::strerror(errno));
    temporary_ = pending;
    has_pending = 1;
    // mkstemp makes the file private; the result should get the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
        const int error = errno;
        ::close(fd);
        remove_pending();
        throw Refusal("cannot write " + path + ": " + std::strerror(error));
    }
}

OutputFile::~OutputFile() {
    if (stream_) std::fclose(stream_);
    remove_pending();
}

void OutputFile::commit() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) throw Refusal("cannot write " + path_ + ": " + std::strerror(written ? errno : error));
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw Refusal("cannot write " + path_ + ": " + std::strerror(errno));
    has_pending = 0;
}

}  // namespace tovi_cli
