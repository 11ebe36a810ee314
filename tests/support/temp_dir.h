#pragma once
// Temporary folders for tests, removed with their contents on destruction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace wk::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// A program folder laid out like an installed program, with the globals and
// the settings file pointing into it. Every test that touches the globals
// derives from this, so it starts from a known state.
class ExeDirFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    TempDir dir_;
};

// Path of the source tree and the build tree (set by ctest).
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
// Reads a whole file as bytes; "" when missing.
std::string ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes);
// Runs a command through /bin/sh and returns its standard output; sets *rc.
std::string RunCommand(const std::string& command, int* rc = nullptr);
// True when the named program is on PATH.
bool HaveProgram(const std::string& name);

}  // namespace wk::test
