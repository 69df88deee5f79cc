// Where the results go. A regular file appears whole or not at all: it is
// written under a temporary name beside it (beside the target of a symbolic
// link, which stays a link) and renamed into place on commit; until then,
// leaving by an exception, exit() (the module's own stop) or SIGINT,
// SIGTERM, SIGHUP or SIGQUIT removes the temporary file. A device, a FIFO or
// "-" (standard output) is written directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tovi_cli {

class OutputFile {
  public:
    // Checks the place now, so that a bad one is refused before any long
    // computation: not one of `inputs` (also through links), not a
    // directory, not a read-only file. Throws Refusal.
    OutputFile(const std::string &path, const std::vector<std::string> &inputs);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() { return stream_; }
    void commit();  // throws Refusal

  private:
    std::string path_, target_, temporary_;
    std::FILE *stream_ = nullptr;
    bool direct_ = false;  // written in place: a device, a FIFO, standard output
};

}  // namespace tovi_cli
