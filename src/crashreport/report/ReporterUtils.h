#pragma once
// Small routines that several parts of the reporter share: aligned
// buffers, module and process identification, report text helpers, the
// duration text, the embedded-data signature and the upload progress.
// A module is named by its handle, the load base of the shared object (the
// program's own for the main program).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exceptions.h"

namespace crashreport {

// An exception reported from outside the program's own classes (a foreign
// error object): it carries the class name it stands for and that class's
// ancestry, names only, for the exception filters to match.
class TActiveXException : public EQuillError {
public:
  TActiveXException(const std::string& message, std::string className, std::vector<std::string> classNames)
      : EQuillError(message), ExceptionClassName(std::move(className)), ClassNames(std::move(classNames)) {}
  std::string ExceptionClassName;
  std::vector<std::string> ClassNames;  // the class first, then its ancestors
};

using TModuleHandle = uintptr_t;

// A zeroed block whose first address that is a multiple of alignment is
// returned (null for size 0); raw owns the block.
void* AlignedBuffer(size_t size, size_t alignment, std::unique_ptr<char[]>& raw);

constexpr uint32_t EmbeddedSignature = 0x100FAB10;
constexpr uint32_t OldEmbeddedSignature = 0x000FAB10;
bool IsEmbeddedSignature(uint32_t value);

// The module's full file name (the program's own through /proc/self/exe),
// empty for an address that lies in no module.
std::string ModuleFileName(TModuleHandle module);
bool ModuleHasFile(TModuleHandle module);
// The handle of the module that holds address (0 when none).
TModuleHandle ModuleOfAddress(const void* address);
// The module holding the reporter, and its file name.
TModuleHandle CurrentModule();
std::string CurrentModuleFileName();
// The loaded module whose file name is fileName (0 when none).
TModuleHandle ModuleByFileName(const std::string& fileName);

// The command line from /proc/self/cmdline, arguments joined by blanks.
std::string CommandLine();
// The same arguments one by one, the program's own name first.
std::vector<std::string> CommandLineArguments();
pid_t CurrentProcessId();
// $TMPDIR, else /tmp, with a final "/".
std::string TemporaryFolder();
// A new folder in the temporary folder that only this user may enter, named
// prefix and six random characters, with a final "/"; "" when it cannot be
// made. Files in it keep fixed names without meeting those of another
// process or report.
std::string MakePrivateFolder(const std::string& prefix);
// Deletes the files directly in folder, except those named in keep, then
// the folder itself when that left it empty.
void RemovePrivateFolder(const std::string& folder, const std::vector<std::string>& keep = {});

inline std::string ChooseText(bool condition, const std::string& text, const std::string& other = {}) {
  return condition ? text : other;
}
// Every run of bytes below 32 becomes one blank.
std::string PrintableText(const std::string& text);
// Blanks up to width code points.
std::string PadRight(const std::string& text, size_t width);
// The word with "s" when the value truncated to an integer is above 1.
std::string Plural(const std::string& word, double value);
// "1 day, 12 hours, 0 second" for 1.5 days.
std::string DurationText(double days);

// The send-progress window as the web upload drives it.
class TProgressDisplay {
public:
  virtual ~TProgressDisplay() = default;
  virtual void Show(const std::string& text, int position) = 0;
};
// Moves the display by the upload's state (0 connecting to 9
// disconnected); percent counts in state 6. The position never goes back.
// Texts come from getText (a message-text index). No display, no effect.
class TUploadProgress {
public:
  TUploadProgress(TProgressDisplay* display, std::function<std::string(int)> getText)
      : Display(display), GetText(std::move(getText)) {}
  void Notify(int state, double percentSent = 0);
  int Position() const { return Current; }

private:
  TProgressDisplay* Display;
  std::function<std::string(int)> GetText;
  int Current = 0;
};

// The reporter's own source units, sorted: call stacks recognise the
// reporter's own code by them.
const std::vector<std::string>& ReporterUnitNames();

}  // namespace crashreport
