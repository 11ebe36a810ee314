#pragma once
// A connection object over the simulated network, with its own log file and
// the connection settings put back afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/core/globals.h"
#include "tests/support/simulated_net.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

// Runs the GUI thread's events until done() or the deadline; done()'s last
// answer.
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class NetFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        savedLog_ = LogFileName;
        LogFileName = (dir_.path() / "log.txt").string();
        dialer_->entries = {"Orange", "Plus"};
        SetConnectionBackendFactory(SimulatedFactory(net_, dialer_));
    }
    void TearDown() override {
        SetConnectionBackendFactory({});
        LogFileName = savedLog_;
        CfgConnectMode = 0;
        CfgDialUpEntry.clear();
        CfgDisconnectDelay = 0;
    }
    std::string Log() const {
        std::ifstream in(LogFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A connection object as the panel set makes it, for this mode and entry.
    std::unique_ptr<TInternet> Make(uint8_t mode, const std::string& entry = "Orange") {
        CfgConnectMode = mode;
        CfgDialUpEntry = entry;
        auto internet = std::make_unique<TInternet>();
        internet->INetDetectorChanged();  // the panel set's first call
        internet->TakeMissedStateChange();
        return internet;
    }

    TempDir dir_;
    std::string savedLog_;
    std::shared_ptr<SimulatedConnection> net_ = std::make_shared<SimulatedConnection>();
    std::shared_ptr<SimulatedDialer> dialer_ = std::make_shared<SimulatedDialer>(net_);
};

}  // namespace wk::test
