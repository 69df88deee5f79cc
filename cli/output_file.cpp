#include "output_file.h"

#include <fcntl.h>
#include <pthread.h>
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

// The temporary files not yet renamed, in static storage for the handlers:
// a run has two outputs at most, the rest is room.
constexpr int slots = 8;
char pending[slots][PATH_MAX + 64];
volatile std::sig_atomic_t in_use[slots];

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void remove_pending() {
    for (int i = 0; i < slots; ++i)
        if (in_use[i]) {
            ::unlink(pending[i]);
            in_use[i] = 0;
        }
}

// Only unlink and raise: both are safe in a handler. Installed with
// SA_RESETHAND, so the raised signal, delivered once this returns, takes
// its default action and the exit status tells which signal ended the run.
extern "C" void on_signal(int sig) {
    const int saved = errno;
    for (int i = 0; i < slots; ++i)
        if (in_use[i]) ::unlink(pending[i]);
    ::raise(sig);
    errno = saved;
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(remove_pending);
    for (int sig : handled) {
        // A signal that the caller ignores (nohup, a shell's background job)
        // stays ignored.
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_signal;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

// Holds the handled signals back for its lifetime, so that the list of
// temporary files and the files themselves never disagree when one comes.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : handled) sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t old_;
};

[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw Refusal("cannot write " + path + ": " + why);
}

// The file that a chain of symbolic links ends at, existing or not; 0, or
// the error that stopped the walk.
int link_end(const std::string &path, std::string &end) {
    end = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(end.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string to(PATH_MAX, '\0');
        const ssize_t got = ::readlink(end.c_str(), to.data(), to.size());
        if (got < 0) return errno;
        to.resize(static_cast<std::size_t>(got));
        const std::size_t slash = end.rfind('/');
        end = to.starts_with('/') || slash == std::string::npos ? to : end.substr(0, slash + 1) + to;
    }
    return ELOOP;
}

std::string link_target(const std::string &path) {
    std::string end;
    if (const int error = link_end(path, end)) refuse(path, std::strerror(error));
    return end;
}

// What makes two names one file: its device and inode where it exists;
// else the canonical folder of the link chain's end, and its base name.
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string place;
};

Identity identity(const std::string &path) {
    Identity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::string end;
    if (link_end(path, end) != 0) end = path;
    const std::size_t slash = end.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : end.substr(0, slash);
    char real[PATH_MAX];
    id.place = ::realpath(dir.c_str(), real) ? std::string(real) + "/" + end.substr(slash + 1) : end;
    return id;
}

bool same_file(const Identity &a, const Identity &b) {
    return a.exists ? b.exists && a.dev == b.dev && a.ino == b.ino : !b.exists && a.place == b.place;
}

}  // namespace

void check_distinct(const std::vector<NamedFile> &outputs, const std::vector<NamedFile> &inputs) {
    std::vector<Identity> inputs_id;
    for (const NamedFile &f : inputs) inputs_id.push_back(identity(f.path));
    std::vector<Identity> earlier;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const NamedFile &out = outputs[o];
        auto clash = [&](const NamedFile &other, const char *kind) {
            refuse(out.path, (other.path == out.path ? std::string("it is ") + (*kind == 'i' ? "an " : "also an ") +
                                                           kind + " file"
                                                     : std::string("it is the ") + kind + " file " + other.path) +
                                 " (" + out.option + " and " + other.option + " name the same file)");
        };
        // Standard output is no file name: two outputs may not both take it.
        if (out.path == "-") {
            for (std::size_t e = 0; e < o; ++e)
                if (outputs[e].path == "-")
                    throw Refusal(out.option + " - and " + outputs[e].option +
                                  " would both write to standard output: give one of them a file");
            earlier.emplace_back();
            continue;
        }
        const Identity id = identity(out.path);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (same_file(id, inputs_id[i])) clash(inputs[i], "input");
        for (std::size_t e = 0; e < o; ++e)
            if (outputs[e].path != "-" && same_file(id, earlier[e])) clash(outputs[e], "output");
        earlier.push_back(id);
    }
}

OutputFile::OutputFile(const std::string &path) : path_(path) {
    if (path == "-") {
        stream_ = stdout;
        direct_ = true;
        return;
    }
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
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
    target_ = link_target(path);
    const std::size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty()) refuse(path, "not a file name");
    const std::string temporary = dir + "." + base + ".XXXXXX";
    if (temporary.size() >= sizeof pending[0]) refuse(path, "name too long");
    install_handlers();
    int fd = -1;
    {
        const SignalsHeld held;
        for (int i = 0; i < slots && slot_ < 0; ++i)
            if (!in_use[i]) slot_ = i;
        if (slot_ < 0) refuse(path, "too many output files");
        std::strcpy(pending[slot_], temporary.c_str());
        fd = ::mkstemp(pending[slot_]);
        if (fd < 0) {
            const int error = errno;
            slot_ = -1;
            refuse(path, std::strerror(error));
        }
        in_use[slot_] = 1;
    }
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
        ::unlink(pending[slot_]);
        in_use[slot_] = 0;
        slot_ = -1;
        refuse(path, std::strerror(error));
    }
}

OutputFile::~OutputFile() {
    if (stream_ && stream_ != stdout) std::fclose(stream_);
    if (slot_ >= 0 && in_use[slot_]) {
        const SignalsHeld held;
        ::unlink(pending[slot_]);
        in_use[slot_] = 0;
    }
}

void OutputFile::finish() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int error = errno;
    if (stream_ == stdout) {
        if (!written) throw Refusal("cannot write to standard output");
        return;
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) refuse(path_, std::strerror(written ? errno : error));
}

void OutputFile::put_in_place() {
    if (direct_) return;
    if (std::rename(pending[slot_], target_.c_str()) != 0) refuse(path_, std::strerror(errno));
    in_use[slot_] = 0;
}

void commit_all(const std::vector<OutputFile *> &files) {
    for (OutputFile *f : files)
        if (f) f->finish();
    const SignalsHeld held;
    for (OutputFile *f : files)
        if (f) f->put_in_place();
}

}  // namespace tovi_cli
