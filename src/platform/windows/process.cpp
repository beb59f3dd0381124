#include "platform/process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "platform/windows/wide.h"

namespace spinwatch::platform {
namespace {

// Kept here because an exit handler takes no arguments.
UINT console_output_page = 0;

void restore_console_output_page() { ::SetConsoleOutputCP(console_output_page); }

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // argv starts with the program's name when argc is above 0, so this fallback skips it, as the
  // loop from 1 does.
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void use_utf8_console() {
  console_output_page = ::GetConsoleOutputCP();
  if (console_output_page == 0 || console_output_page == CP_UTF8)
    return;  // no console, or UTF-8 already
  if (::SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_console_output_page);
}

bool console_closes_with_program() {
  DWORD processes[2];
  DWORD mode = 0;
  // Started from a command prompt, the prompt's process shares the console.
  return ::GetConsoleProcessList(processes, 2) == 1 &&
         ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace spinwatch::platform
