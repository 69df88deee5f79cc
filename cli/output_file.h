// Where the results go. Every file a run names is protected: no output may
// be another output or one of the inputs (also through links), and a regular
// file appears whole or not at all. It is written under a temporary name
// beside it (beside the target of a symbolic link, which stays a link), and
// the outputs of a run are renamed into place together once all of them are
// written; until then, leaving by an exception, exit() (the module's own
// stop) or SIGINT, SIGTERM, SIGHUP or SIGQUIT removes every temporary file.
// A device, a FIFO or "-" (standard output) is written directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tovi_cli {

// A file of the run with what names it, for messages: "--output",
// "REFERENCE", "--items", ...
struct NamedFile {
    std::string option;
    std::string path;
};

// Refuses (Refusal) an output that is one of the inputs or an earlier
// output: the same device and inode where the file exists, else the same
// place that its name leads to (through links, "./" and ".."). Reads and
// writes nothing, so that a clash is refused before any work.
void check_distinct(const std::vector<NamedFile> &outputs, const std::vector<NamedFile> &inputs);

class OutputFile {
  public:
    // Checks the place now, so that a bad one is refused before any long
    // computation: not a directory, not a read-only file. Throws Refusal.
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() { return stream_; }

  private:
    friend void commit_all(const std::vector<OutputFile *> &files);
    void finish();  // flushes and closes; throws Refusal
    void put_in_place();  // throws Refusal

    std::string path_, target_;
    std::FILE *stream_ = nullptr;
    int slot_ = -1;        // its temporary file's place in the signal handler's list
    bool direct_ = false;  // written in place: a device, a FIFO, standard output
};

// Finishes every file (a failed write refuses the run and replaces none),
// then renames them all into place with the signals held back, so that a
// signal leaves either every output of the run or none. Null entries are
// skipped. Throws Refusal.
void commit_all(const std::vector<OutputFile *> &files);

}  // namespace tovi_cli
