// What the allocator keeps of a resident program's memory. glibc gives every thread that meets a
// busy arena an arena of its own (up to eight per core) and keeps each one's pages at its highest
// mark: a monitor whose pooled threads take turns with short bursts of work (a drive tool's output
// parsed, a history save) so grows for months without holding more data.
#pragma once

namespace tq {

// At most two arenas: the main thread's and one the workers share. Call first thing in main().
void limitAllocatorArenas();

// The free pages of every arena go back to the system a few seconds after the last call, once
// per burst of calls. Call on the main thread when a piece of work is done.
void returnFreeMemorySoon();

} // namespace tq
