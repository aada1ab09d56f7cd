// Microsoft Edge (else Google Chrome) started with its DevTools pipe handed over as Chromium's own
// driver does on Windows: the child ends of two anonymous pipes, inherited and named on the command
// line, and also given as the C runtime's descriptors 3 and 4 for browsers older than that switch.
#include "app/browser_launch.h"

#include "app/environment.h"
#include "app/files.h"
#include "app/log_file.h"
#include "common/wide_text_windows.h"

#include <windows.h>

#include <cstring>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

// Ends the browser with Formiqa: the job is never closed by hand, so the system closes it, and
// kills what runs in it, when this process ends in any way.
HANDLE browserJob = nullptr;

bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The registry's App Paths entry of `exe`, for this user first, then for the machine.
std::optional<fs::path> registeredPath(const std::wstring& exe) {
  std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t value[2048];
    DWORD size = sizeof value;
    if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) continue;
    std::wstring path = value;
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    if (isFile(path)) return fs::path(path);
  }
  return std::nullopt;
}

// `relative` under the program folders and the user's own programs folder.
std::optional<fs::path> installedPath(const fs::path& relative) {
  for (const char* folder : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
    std::string base = environmentVariable(folder);
    if (base.empty()) continue;
    if (fs::path candidate = pathFromText(base) / relative; isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

void closeAll(std::initializer_list<HANDLE> handles) {
  for (HANDLE handle : handles)
    if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
}

// The C runtime's inherited descriptors: a count, one flag byte per descriptor, then one handle per
// descriptor. 0 to 2 are left to the standard handles; 3 and 4 are the pipe, open as pipes.
std::string runtimeDescriptors(HANDLE commands, HANDLE answers) {
  constexpr unsigned char kOpen = 0x01, kPipe = 0x08;
  int count = 5;
  unsigned char flags[5] = {0, 0, 0, kOpen | kPipe, kOpen | kPipe};
  HANDLE handles[5] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, commands, answers};
  std::string block(sizeof count + sizeof flags + sizeof handles, '\0');
  std::memcpy(block.data(), &count, sizeof count);
  std::memcpy(block.data() + sizeof count, flags, sizeof flags);
  std::memcpy(block.data() + sizeof count + sizeof flags, handles, sizeof handles);
  return block;
}

HANDLE newBrowserJob() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

struct BrowserKind {
  const char* name;
  const char* exe;
  const char* installFolder;  // below the program folders
  const wchar_t* policies;    // the policies' key, under HKLM and HKCU
};

constexpr BrowserKind kBrowserKinds[] = {
    {"Microsoft Edge", "msedge.exe", "Microsoft\\Edge\\Application\\msedge.exe", L"SOFTWARE\\Policies\\Microsoft\\Edge"},
    {"Google Chrome", "chrome.exe", "Google\\Chrome\\Application\\chrome.exe", L"SOFTWARE\\Policies\\Google\\Chrome"},
};

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return ::CompareStringOrdinal(wide(a).c_str(), -1, wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The policy that turns the browser's DevTools pipe off, as "HKLM\<key>\<value> = <data>"; empty
// when none does. A machine's policy outranks the user's, as in the browser itself.
std::string blockingPolicy(const wchar_t* key) {
  struct Blocking {
    const wchar_t* value;
    DWORD blocks;
  };
  for (Blocking rule : {Blocking{L"RemoteDebuggingAllowed", 0}, Blocking{L"DeveloperToolsAvailability", 2}}) {
    for (auto [root, rootName] : {std::pair{HKEY_LOCAL_MACHINE, "HKLM"}, std::pair{HKEY_CURRENT_USER, "HKCU"}}) {
      DWORD data = 0, size = sizeof data;
      if (::RegGetValueW(root, key, rule.value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS) continue;
      if (data != rule.blocks) break;
      return std::string(rootName) + "\\" + utf8(key) + "\\" + utf8(rule.value) + " = " + std::to_string(data);
    }
  }
  return "";
}

FoundBrowser found(const BrowserKind& kind, const fs::path& program) {
  return FoundBrowser{pathText(program), kind.name, blockingPolicy(kind.policies)};
}

}  // namespace

std::vector<FoundBrowser> installedBrowsers() {
  if (std::string configured = environmentVariable("FORMIQA_BROWSER"); !configured.empty()) {
    fs::path program = pathFromText(configured);
    if (!isFile(program)) return {};
    std::string file = pathText(program.filename());
    for (const BrowserKind& kind : kBrowserKinds)
      if (equalsIgnoringCase(file, kind.exe)) return {found(kind, program)};
    return {FoundBrowser{configured, file, ""}};
  }
  std::vector<FoundBrowser> browsers;
  for (const BrowserKind& kind : kBrowserKinds) {
    std::optional<fs::path> program = registeredPath(wide(kind.exe));
    if (!program) program = installedPath(kind.installFolder);
    if (program) browsers.push_back(found(kind, *program));
  }
  return browsers;
}

std::string noBrowserMessage() {
  return "Microsoft Edge was not found.\n\nInstall it from:\nhttps://www.microsoft.com/edge";
}

// Edge's welcome pages and default-browser question are off through the shared --no-first-run and
// --no-default-browser-check, its sync through --disable-sync; its sign-in prompts have no switch
// (they follow policies, which a program must not set for the clerk), and a fresh profile in the
// data folder has no account to sign in with. Edge started under a compatibility layer
// (__COMPAT_LAYER, set by Windows for some newly installed programs) starts a fresh copy of itself
// and ends, and the copy has no pipe: the switch keeps it in the process Formiqa started.
std::vector<std::string> platformBrowserSwitches() { return {"--edge-skip-compat-layer-relaunch"}; }

Result<BrowserProcess> launchBrowser(const std::string& program, const std::vector<std::string>& arguments,
                                     const fs::path& outputFile) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE commandsIn = nullptr, commandsOut = nullptr, answersIn = nullptr, answersOut = nullptr;
  if (!::CreatePipe(&commandsIn, &commandsOut, &inheritable, 0) ||
      !::CreatePipe(&answersIn, &answersOut, &inheritable, 0)) {
    DWORD error = ::GetLastError();
    closeAll({commandsIn, commandsOut});
    return std::unexpected(systemErrorText(error));
  }
  // Formiqa's own ends stay here.
  ::SetHandleInformation(commandsOut, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(answersIn, HANDLE_FLAG_INHERIT, 0);
  HANDLE output = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                 0, nullptr);
  auto fail = [&](DWORD error) -> Result<BrowserProcess> {
    closeAll({commandsIn, commandsOut, answersIn, answersOut, output, nothing});
    return std::unexpected(systemErrorText(error));
  };
  if (output == INVALID_HANDLE_VALUE || nothing == INVALID_HANDLE_VALUE) return fail(::GetLastError());

  // The child inherits these four handles and nothing else.
  HANDLE inherited[] = {commandsIn, answersOut, output, nothing};
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::string listBytes(listSize, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize) ||
      !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr))
    return fail(::GetLastError());

  std::vector<std::wstring> line = {wide(program)};
  for (const std::string& argument : arguments) line.push_back(wide(argument));
  line.push_back(L"--remote-debugging-io-pipes=" + std::to_wstring(reinterpret_cast<uintptr_t>(commandsIn)) + L"," +
                 std::to_wstring(reinterpret_cast<uintptr_t>(answersOut)));
  std::wstring command = commandLine(line);
  std::string descriptors = runtimeDescriptors(commandsIn, answersOut);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nothing;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  startup.StartupInfo.cbReserved2 = static_cast<WORD>(descriptors.size());
  startup.StartupInfo.lpReserved2 = reinterpret_cast<BYTE*>(descriptors.data());
  startup.lpAttributeList = list;

  if (!browserJob) browserJob = newBrowserJob();
  PROCESS_INFORMATION started{};
  BOOL created = ::CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                                  nullptr, nullptr, &startup.StartupInfo, &started);
  DWORD error = created ? 0 : ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  if (!created) return fail(error);
  if (!browserJob || !::AssignProcessToJobObject(browserJob, started.hProcess))
    logf("the browser could not be tied to Formiqa's lifetime: %s", systemErrorText(::GetLastError()));
  ::ResumeThread(started.hThread);
  closeAll({started.hThread, commandsIn, answersOut, output, nothing});
  return BrowserProcess{reinterpret_cast<std::intptr_t>(started.hProcess), reinterpret_cast<std::intptr_t>(commandsOut),
                        reinterpret_cast<std::intptr_t>(answersIn)};
}

void endBrowserNow(const BrowserProcess& process) {
  // The job holds every process the browser started, a copy of itself among them.
  if (browserJob) ::TerminateJobObject(browserJob, 1);
  HANDLE handle = reinterpret_cast<HANDLE>(process.process);
  ::TerminateProcess(handle, 1);
  ::WaitForSingleObject(handle, 5000);
}

void waitForBrowserExit(const BrowserProcess& process) {
  HANDLE handle = reinterpret_cast<HANDLE>(process.process);
  if (::WaitForSingleObject(handle, 10000) == WAIT_TIMEOUT) {
    if (browserJob) ::TerminateJobObject(browserJob, 1);
    ::TerminateProcess(handle, 1);
    ::WaitForSingleObject(handle, 5000);
  }
  ::CloseHandle(handle);
}

}  // namespace formiqa
