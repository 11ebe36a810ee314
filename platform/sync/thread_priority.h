#pragma once
// The calling thread one step below normal priority (the nice value of the
// thread one higher), so background senders give way to capture and the
// windows. Lowering needs no privilege; a failure changes nothing.
namespace wk {

void LowerCurrentThreadPriority();

}  // namespace wk
