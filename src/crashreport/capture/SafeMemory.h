#pragma once
// Reading our own memory without faulting. Every readability test of the
// crash reporter goes through here: the bytes are fetched with
// process_vm_readv on our own process, which answers EFAULT for unmapped or
// protected pages instead of raising SIGSEGV. A cache of /proc/self/maps
// answers addresses outside every mapping without a system call.
//
// Async-signal-safe: no allocation, no locks that could block (a thread that
// finds the cache busy goes straight to the system call), only open, read,
// close and process_vm_readv.
#include <cstddef>
#include <cstdint>

namespace crashreport {

// How many bytes from address on can be read, following consecutive
// readable pages (0 for null).
size_t ReadableBytes(const void* address, size_t length);
inline bool IsReadable(const void* address, size_t length) { return ReadableBytes(address, length) >= length; }

// Copies up to length bytes into target; returns how many were copied
// (fewer when the source stops being readable).
size_t SafeRead(const void* address, void* target, size_t length);

// Reads one pointer-sized word; false when it is not readable.
bool SafeReadWord(const void* address, uintptr_t& word);

// For an indirect jump through a cell (FF 25 disp32, RIP-relative on
// x86-64) the cell's content; otherwise the address itself.
const void* FollowJumpThunk(const void* address);

// Forgets the cached mappings (after mapping or unmapping memory, the cache
// would otherwise refresh itself on the first miss).
void ForgetMemoryMap();

}  // namespace crashreport
