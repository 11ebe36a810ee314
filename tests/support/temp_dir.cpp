/*
 * Gives tests a scratch folder on disk and wraps file and shell access for them. The fixture
 * resets the globals first, then sets the program folders, and only then creates the directories,
 * whose paths it reads from those globals. Teardown clears the settings file and the globals while
 * the folder still exists, because the TempDir member is destroyed after it.
 */
#include "tests/support/temp_dir.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/core/globals.h"
#include "platform/settings/registry.h"

namespace wk::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wk-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so the template must be a writable string, and
    // path_ is set only once the folder exists.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With the error_code overload a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ExeDirFixture::SetUp() {
    ResetGlobals();
    SetProgramFolders(dir_.str());
    for (const auto* d : {&ConverterDir, &FilmsDir, &PicturesDir, &WwwDir, &WapDir})
        std::filesystem::create_directories(*d);
    SetSettingsFile(dir_.path() / "Rejestr.wk");
}

void ExeDirFixture::TearDown() {
    SetSettingsFile({});
    ResetGlobals();
}

std::filesystem::path SourceDir() {
    const char* s = std::getenv("WK_SOURCE_DIR");
    return s ? s : WK_TEST_SOURCE_DIR;
}

std::filesystem::path BinaryDir() {
    const char* s = std::getenv("WK_BINARY_DIR");
    return s ? s : WK_TEST_BINARY_DIR;
}

std::string ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RunCommand(const std::string& command, int* rc) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    // A shell ended by a signal has no exit code and gives -1, like a failed popen.
    if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool HaveProgram(const std::string& name) {
    int rc = 0;
    RunCommand("command -v '" + name + "' >/dev/null 2>&1", &rc);
    return rc == 0;
}

}  // namespace wk::test
