#include "testing/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "gtest/gtest.h"

namespace corvane_testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path base = testing::TempDir();
  while (true) {
    fs::path candidate = base / ("corvane_" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(input),
                     std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& contents) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream output(path, std::ios::binary);
  output << contents;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string SourcePath(const std::string& relative) {
  return std::string(CORVANE_SOURCE_DIR) + "/" + relative;
}

namespace {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

RunResult RunCorvane(const std::string& dir,
                     const std::vector<std::string>& args) {
  const std::string exe = std::string(CORVANE_BINARY_DIR) + "/corvane.exe";
  std::string command = "cd " + ShellQuote(dir) + " && " + ShellQuote(exe);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  const std::string out_file = dir + "/.corvane_stdout";
  const std::string err_file = dir + "/.corvane_stderr";
  command += " >" + ShellQuote(out_file) + " 2>" + ShellQuote(err_file);
  const int status = std::system(command.c_str());
  RunResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.output = ReadFile(out_file);
  result.error = ReadFile(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

}  // namespace corvane_testing
