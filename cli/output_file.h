// An output file that appears whole or not at all: written under a temporary
// name beside it and renamed into place on commit. Until then, leaving by an
// exception, exit() (the module's own stop) or SIGINT/SIGTERM/SIGHUP removes
// the temporary file.
#pragma once

#include <cstdio>
#include <string>

namespace tovi_cli {

class OutputFile {
  public:
    // Creates the temporary file now, so that an unwritable place is refused
    // before any long computation. Throws Refusal.
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() { return stream_; }
    void commit();  // throws Refusal

  private:
    std::string path_, temporary_;
    std::FILE *stream_ = nullptr;
};

}  // namespace tovi_cli
