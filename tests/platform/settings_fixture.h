/*
 * Gives each test an empty store: SetUp points the settings at a path in a fresh folder, where no
 * file exists yet, and sends diagnostics to a shared list. TearDown undoes both before the folder
 * member is destroyed.
 */
#pragma once
// A settings file of its own in a temporary folder, and the platform's
// messages caught instead of printed.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/settings/registry.h"
#include "platform/system/diagnostics.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetSettingsFile(file());
        Messages().clear();
        SetDiagnosticSink(&Catch);
    }
    void TearDown() override {
        SetDiagnosticSink(nullptr);
        SetSettingsFile({});
    }
    std::filesystem::path file() const { return dir_.path() / "Rejestr.wk"; }

    // Static because the sink is a plain function with no fixture object to reach. The list
    // outlives each test, so SetUp empties it.
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::string AllMessages() {
        std::lock_guard lock(Mutex());
        std::string all;
        for (const auto& m : Messages()) all += m + "\n";
        return all;
    }

    TempDir dir_;

  private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    // Copies the text, so the view need not outlive the call, and locks because messages may come
    // from several threads.
    static void Catch(std::string_view message) {
        std::lock_guard lock(Mutex());
        Messages().emplace_back(message);
    }
};

}  // namespace wk::test
