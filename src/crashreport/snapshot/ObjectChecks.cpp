/*
 * Recognises C++ objects and classes at addresses that may hold anything, by following their
 * run-time type data with guarded reads. An object leads to its vtable, and the word before the
 * vtable's address point leads to the type_info. That counts as a class only when its own vptr is
 * one of three known ones and its name can be read and demangled. The inheritance tests walk the
 * bases from there and compare names; the Unchecked forms do so with plain reads. Small helpers
 * for threads, files, versions and HTML text follow.
 */
#include "snapshot/ObjectChecks.h"

#include <cxxabi.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "capture/SafeMemory.h"
#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

// Longest mangled class name read from unknown memory.
constexpr size_t MaxMangledName = 1024;
constexpr size_t RecordedNameLimit = 64;

// Three class kinds, one vtable each: no bases, one public non-virtual
// base, anything else.
struct TNoBase {
  virtual ~TNoBase() = default;
};
struct TOneBase : TNoBase {};
struct TOtherBase {
  virtual ~TOtherBase() = default;
};
struct TTwoBases : TNoBase, TOtherBase {};

// A type_info is itself polymorphic, so its first word is a vptr that tells which kind of
// type_info it is.
uintptr_t VptrOf(const std::type_info& info) {
  uintptr_t vptr;
  std::memcpy(&vptr, static_cast<const void*>(&info), sizeof vptr);
  return vptr;
}

const uintptr_t ClassInfoVptrs[3] = {VptrOf(typeid(TNoBase)), VptrOf(typeid(TOneBase)), VptrOf(typeid(TTwoBases))};

enum class TClassKind { None, NoBase, OneBase, MultipleBases };

TClassKind KindOfVptr(uintptr_t vptr) {
  if (vptr == ClassInfoVptrs[0]) return TClassKind::NoBase;
  if (vptr == ClassInfoVptrs[1]) return TClassKind::OneBase;
  if (vptr == ClassInfoVptrs[2]) return TClassKind::MultipleBases;
  return TClassKind::None;
}

// The mangled name of a type_info whose words were read safely.
bool ReadMangledName(uintptr_t namePointer, std::string& name) {
  char buffer[MaxMangledName];
  // A short read still serves if it holds the terminating null, as only the bytes got are
  // searched.
  const size_t got = SafeRead(reinterpret_cast<const void*>(namePointer), buffer, sizeof buffer);
  const void* end = std::memchr(buffer, 0, got);
  if (!end) return false;
  name.assign(buffer, static_cast<size_t>(static_cast<const char*>(end) - buffer));
  // GCC marks names of classes local to a unit with "*" (compared by address).
  if (!name.empty() && name.front() == '*') name.erase(0, 1);
  return !name.empty() && IsPrintableShortString(name);
}

std::string Demangle(const std::string& mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence free as the deleter. "N2ns6TClassE" gives
  // "ns::TClass"; a failure gives an empty string, which callers take as no class.
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string();
}

// The demangled name of a valid class, else empty.
std::string ClassName(const void* classInfo) {
  uintptr_t words[2];
  if (!classInfo || SafeRead(classInfo, words, sizeof words) != sizeof words) return {};
  if (KindOfVptr(words[0]) == TClassKind::None) return {};
  std::string mangled;
  if (!ReadMangledName(words[1], mangled)) return {};
  std::string name = Demangle(mangled);
  return IsPrintableShortString(name) ? name : std::string();
}

// Ignores case. A wanted name without "::" also matches the last part, so "tclass" finds
// "a::b::TClass", while "b::TClass" does not. A blank name matches nothing.
bool NameMatches(const std::string& className, std::string_view wanted) {
  const std::string a = LowerCase(className), b = LowerCase(TrimBlanks(wanted));
  if (b.empty()) return false;
  if (a == b) return true;
  const size_t colons = a.rfind("::");
  return b.find("::") == std::string::npos && colons != std::string::npos && a.compare(colons + 2, b.npos, b) == 0;
}

// Depth of base classes followed; deeper chains are not real classes.
constexpr int MaxBaseDepth = 64;

bool InheritsFromName(const void* classInfo, std::string_view name, bool checked, int depth) {
  // The depth limit also ends a walk through damaged data whose bases form a loop.
  if (!classInfo || depth > MaxBaseDepth) return false;
  uintptr_t words[2];
  if (checked) {
    if (SafeRead(classInfo, words, sizeof words) != sizeof words) return false;
  } else {
    std::memcpy(words, classInfo, sizeof words);
  }
  const TClassKind kind = KindOfVptr(words[0]);
  if (kind == TClassKind::None) return false;
  std::string className;
  if (checked)
    className = ClassName(classInfo);
  else
    className = Demangle(static_cast<const std::type_info*>(classInfo)->name());
  if (className.empty()) return false;
  if (NameMatches(className, name)) return true;
  // Skips the vptr and the name pointer, 16 bytes on a 64-bit system; the base class data start
  // there.
  const auto* base = static_cast<const char*>(classInfo) + 2 * sizeof(uintptr_t);
  if (kind == TClassKind::OneBase) {
    uintptr_t baseInfo;
    // The condition means "the read failed" in both modes: the unchecked branch copies the word
    // and then yields false through the comma operator.
    if (checked ? !SafeReadWord(base, baseInfo) : (std::memcpy(&baseInfo, base, sizeof baseInfo), false))
      return false;
    return InheritsFromName(reinterpret_cast<const void*>(baseInfo), name, checked, depth + 1);
  }
  if (kind == TClassKind::MultipleBases) {
    // __vmi_class_type_info: flags, base count, then per base its type_info
    // and an offset-and-flags word.
    unsigned int flagsAndCount[2];
    if (checked ? SafeRead(base, flagsAndCount, sizeof flagsAndCount) != sizeof flagsAndCount
                : (std::memcpy(flagsAndCount, base, sizeof flagsAndCount), false))
      return false;
    const unsigned count = flagsAndCount[1];
    // Bounds the loop when the count comes from memory that only looks like a class.
    if (count > 256) return false;
    const auto* bases = base + sizeof flagsAndCount;
    for (unsigned i = 0; i < count; ++i) {
      uintptr_t baseInfo;
      // Each entry is two words with the type_info pointer first. The second word is not read, so
      // private and virtual bases are followed like public ones.
      const auto* slot = bases + i * 2 * sizeof(uintptr_t);
      if (checked ? !SafeReadWord(slot, baseInfo) : (std::memcpy(&baseInfo, slot, sizeof baseInfo), false))
        return false;
      if (InheritsFromName(reinterpret_cast<const void*>(baseInfo), name, checked, depth + 1)) return true;
    }
  }
  return false;
}

// One slot per thread, overwritten by the next RecordObjectClass. It holds a copy, so the name
// outlives the object.
thread_local char RecordedName[RecordedNameLimit + 1];
thread_local uintptr_t RecordedValue;

}  // namespace

// Refuses only control characters below 32. Bytes from 128 up pass, and so does an empty text, so
// callers test for emptiness themselves.
bool IsPrintableShortString(std::string_view text) {
  for (unsigned char c : text)
    if (c < 32) return false;
  return true;
}

bool IsValidClass(const void* classInfo) { return !ClassName(classInfo).empty(); }

const void* SafeClassOf(const void* object) {
  uintptr_t vptr, classInfo;
  if (!object || reinterpret_cast<uintptr_t>(object) % alignof(void*) != 0) return nullptr;
  if (!SafeReadWord(object, vptr) || vptr % alignof(void*) != 0) return nullptr;
  // The type_info pointer lies one word before the address the vptr holds: for 0x5000 it is read
  // at 0x4ff8 on a 64-bit system.
  if (!SafeReadWord(reinterpret_cast<const void*>(vptr - sizeof(uintptr_t)), classInfo)) return nullptr;
  const auto* info = reinterpret_cast<const void*>(classInfo);
  return IsValidClass(info) ? info : nullptr;
}

bool IsValidObject(const void* object) { return SafeClassOf(object) != nullptr; }

std::string SafeClassName(const void* object) { return ClassName(SafeClassOf(object)); }

void RecordObjectClass(const void* object, uintptr_t value) {
  // The cut to 64 characters leaves room for the null in the 65-byte buffer. An unrecognised
  // object records an empty name, still with its value.
  const std::string name = SafeClassName(object).substr(0, RecordedNameLimit);
  std::memcpy(RecordedName, name.c_str(), name.size() + 1);
  RecordedValue = value;
}

std::string RecordedObjectClass(uintptr_t* value) {
  if (value) *value = RecordedValue;
  return RecordedName;
}

bool ClassInheritsFromName(const void* classInfo, std::string_view name) {
  return InheritsFromName(classInfo, name, true, 0);
}

bool ObjectInheritsFromName(const void* object, std::string_view name) {
  return ClassInheritsFromName(SafeClassOf(object), name);
}

// Compares demangled names, not type_info identity, so a class of the same name from another
// library matches too.
bool ObjectInheritsFrom(const void* object, const std::type_info& cls) {
  return ObjectInheritsFromName(object, Demangle(cls.name()));
}

bool ObjectInheritsFromAny(const void* object, const std::vector<const std::type_info*>& classes) {
  for (const auto* cls : classes)
    if (cls && ObjectInheritsFrom(object, *cls)) return true;
  return false;
}

bool ClassInheritsFromNameUnchecked(const std::type_info& cls, std::string_view name) {
  return InheritsFromName(&cls, name, false, 0);
}

// Dereferences directly, so the caller must pass a live object with a vtable; null or a stale
// pointer would crash here.
bool ObjectInheritsFromNameUnchecked(const void* object, std::string_view name) {
  const auto* const* vptr = *static_cast<const std::type_info* const* const*>(object);
  return ClassInheritsFromNameUnchecked(*vptr[-1], name);
}

// An address that holds no recognisable object is not reportable either, nor is a class derived
// from EAbort.
bool IsReportableException(const void* object) {
  return IsValidObject(object) && !ObjectInheritsFromName(object, "EAbort");
}

uintptr_t CurrentStackBase() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  // The attribute gives the lowest address, and the stack grows down, so its base is the far end:
  // 0x10000 with size 0x8000 gives 0x18000.
  return reinterpret_cast<uintptr_t>(low) + size;
}

// Signal 0 delivers nothing and only tests that the thread exists in this process.
bool HandleIsValid(pid_t tid) { return tid > 0 && ::syscall(SYS_tgkill, ::getpid(), tid, 0) == 0; }

bool IsThreadAlive(pid_t tid) { return HandleIsValid(tid); }

bool IsDebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10) != 0;
  return false;
}

bool IsCompatibleEmbeddedVersion(int version) {
  // Integer division rounds down to the hundred: a LibraryVersion of 6104 would accept 6100 to
  // 6200, both included.
  const int base = LibraryVersion / 100 * 100;
  return version >= base && version <= base + 100;
}

bool DeleteFileForced(const std::string& fileName) {
  struct stat info;
  if (::stat(fileName.c_str(), &info) == 0) ::chmod(fileName.c_str(), info.st_mode | S_IWUSR);
  // Only unlink decides the result; a failed stat or chmod is passed over.
  return ::unlink(fileName.c_str()) == 0;
}

std::string HtmlEscape(std::string text) {
  auto replace = [&text](std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, or the "&" within "&amp;" would be replaced
    // without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  // Must come first, or it would escape the "&" of the entities inserted below.
  replace("&", "&amp;");
  replace("\"", "&quot;");
  replace("'", "&#039;");
  replace("<", "&lt;");
  replace(">", "&gt;");
  // Works on pairs, so three blanks become two entities and one plain blank.
  replace("  ", "&nbsp;&nbsp;");
  // Must follow the "<" and ">" steps, which would otherwise escape this tag. A lone "\n" stays as
  // it is.
  replace("\r\n", "<br>\r\n");
  return text;
}

}  // namespace crashreport
