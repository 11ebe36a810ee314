#pragma once
// The threads of this process, for tests that check a component leaves none
// behind.
namespace wk::test {

// Threads running now. Before the first count one thread is started and
// joined: the thread checker starts a thread of its own with the process's
// first thread, and that one is no thread a test left behind.
int ThreadCount();

}  // namespace wk::test
