#pragma once
// Questions about objects, classes, threads and the platform that must be
// answered without faulting, for memory in unknown state: an exception
// object can dangle, a class pointer can point anywhere, a thread can be
// gone. Every test reads memory through the safe layer of
// capture/SafeMemory.h and answers false (or empty) for null, unreadable or
// inconsistent data; nothing here raises.
//
// Classes are those of the Itanium C++ ABI: an object's first word points
// into its vtable, whose slot -1 holds its std::type_info. A "class
// pointer" is a pointer to a std::type_info of a class type. Names compare
// as demangled ("std::exception"); a name without "::" also matches the
// last part of a qualified one, so "Exception" names std::exception.
//
// Not for signal handlers: demangling allocates.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace crashreport {

// No character below 32 (an empty text is printable).
bool IsPrintableShortString(std::string_view text);

// The type_info of a class (its vptr is one of the three class-type-info
// vtables) whose mangled name is readable and demangles to printable text.
bool IsValidClass(const void* classInfo);
// A non-null object whose vptr leads through vtable slot -1 to a valid class.
bool IsValidObject(const void* object);
// The demangled class name of a valid object, else empty.
std::string SafeClassName(const void* object);
// The class pointer of a valid object, else null.
const void* SafeClassOf(const void* object);

// Stores SafeClassName (cut to 64 characters) and value in the calling
// thread's storage; RecordedObjectClass reads them back.
void RecordObjectClass(const void* object, uintptr_t value);
std::string RecordedObjectClass(uintptr_t* value = nullptr);

// Walks the class and all its bases while each is valid; true when one is
// named name (trimmed, compared case-insensitively).
bool ClassInheritsFromName(const void* classInfo, std::string_view name);
bool ObjectInheritsFromName(const void* object, std::string_view name);
// By name, so equal classes of other modules match too.
bool ObjectInheritsFrom(const void* object, const std::type_info& cls);
bool ObjectInheritsFromAny(const void* object, const std::vector<const std::type_info*>& classes);
// The same walks without validity tests, for objects already known valid.
bool ClassInheritsFromNameUnchecked(const std::type_info& cls, std::string_view name);
bool ObjectInheritsFromNameUnchecked(const void* object, std::string_view name);

// A valid object whose class does not descend from one named "EAbort".
bool IsReportableException(const void* object);

// The high end of the calling thread's stack.
uintptr_t CurrentStackBase();
// A thread of this process (by its kernel id) that still exists.
bool HandleIsValid(pid_t tid);
bool IsThreadAlive(pid_t tid);
// A tracer is attached (TracerPid in /proc/self/status).
bool IsDebuggerAttached();

// Embedded data of versions 6100 to 6200 can be read by this library.
constexpr int LibraryVersion = 6104;
bool IsCompatibleEmbeddedVersion(int version);

// Makes the file writable when it can, then deletes it; true when deleted.
bool DeleteFileForced(const std::string& fileName);

// &, ", ', <, > escaped; two blanks as two &nbsp;; a line break as <br>
// followed by the line break.
std::string HtmlEscape(std::string text);

// The platform tests the reporter branches on; the old-system tests are
// constants here.
constexpr bool Is95FamilyBefore98 = false;
constexpr bool IsNT4OrEarlier = false;
constexpr bool IsVistaOrLater = true;
constexpr bool Is64BitEmulation = false;
constexpr bool IsWorkstationProduct = true;
constexpr bool HasDisplayDeviceSupport = true;

}  // namespace crashreport
