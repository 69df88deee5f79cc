// The tool run end to end in a folder of its own: files written there, the
// tool started there with the build's module, its exit status, standard
// output and standard error kept for the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "text_files.h"

// To the bit, NaN's payload included.
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ToolInFolder : public ::testing::Test {
  protected:
    // A new folder under the system's temporary one, its name from prefix.
    void make_folder(const std::string &prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    void write(const std::string &name, const std::string &text) { std::ofstream(dir_ / name) << text; }

    // Exit status; standard output and error in out_ and err_.
    int run(const std::string &args) {
        const std::string command = "cd '" + dir_.string() + "' && '" TOVI_TOOL_PATH "' --module '" TOVI_MODULE_PATH
                                    "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        out_ = slurp(dir_ / "out.txt");
        err_ = slurp(dir_ / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path dir_;
    std::string out_, err_;
};
