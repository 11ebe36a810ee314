#pragma once
// A network namespace of the test's own (a veth pair inside it, one end with
// an address), the real program started in it from a program folder, and
// commands run in it. Nothing here reaches the machine's own network.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace wk::test {

class NetNamespace {
  public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;
    // False (and why) when namespaces cannot be made here.
    bool Ok(std::string* why) const;
    const std::string& Name() const { return name_; }
    const std::string& Address() const { return address_; }
    // Another address on the far end of the pair (host 3 to 254 of the
    // namespace's /24); "" when it cannot be added.
    std::string AddAddress(int host) const;
    // "ip netns exec NAME " + command, through /bin/sh.
    std::string Run(const std::string& command, int* rc = nullptr) const;

  private:
    std::string name_, address_, error_;
    bool made_ = false;
};

// The program started in the namespace, stopped (SIGTERM, then SIGKILL) with
// its owner.
class NsProgram {
  public:
    NsProgram() = default;
    ~NsProgram();
    NsProgram(const NsProgram&) = delete;
    NsProgram& operator=(const NsProgram&) = delete;
    bool Start(const NetNamespace& ns, const std::filesystem::path& program,
               const std::vector<std::string>& env, const std::filesystem::path& output);
    bool Running();
    void Stop();
    // The program's process ("ip netns exec" and env hand it their own).
    pid_t Pid() const { return pid_; }
    // Sends SIGTERM; true when the program ended within timeout.
    bool Terminate(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
};

// A program folder for the real program: the program, the converter, the
// static files of WWW/ and WAP/. False when the program is not built.
bool LayOutProgramFolder(const std::filesystem::path& dir, std::filesystem::path* program);

// What curl saw: status, headers (lowercase names) and the body file.
struct CurlResult {
    int status = 0;
    std::string headers;  // raw header block
    std::filesystem::path body;
    std::string Header(const std::string& lowerName) const;
    int Count(const std::string& lowerName) const;
};
CurlResult CurlIn(const NetNamespace& ns, const std::string& url, const std::string& options,
                  const std::filesystem::path& body);

// Width and height of a netpbm header ("P6\n320 240\n..."); {0, 0} when none.
std::pair<int, int> PnmSize(const std::string& pnm);

}  // namespace wk::test
