#pragma once

namespace spinwatch::platform::interrupt {

// A blocking read of standard input on Windows cannot be polled together with
// the wake socket. Instead, the reader brackets the read with these calls and
// the control handler cancels a read that is in progress (CancelSynchronousIo).
// begin_blocking_read() returns false, and the read must not start, when an
// interrupt is already pending.
bool begin_blocking_read();
void end_blocking_read();

}  // namespace spinwatch::platform::interrupt
