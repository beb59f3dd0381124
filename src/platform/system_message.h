#pragma once

#include <string>
#include <system_error>

namespace spinwatch::platform {

// The system's own description of `error`, as UTF-8. On Windows a system or
// socket error is described through the wide-character message table (the
// texts that asio and the C library give are in the ANSI code page, or
// missing under Wine); elsewhere, and for other kinds, error.message().
std::string system_message(const std::error_code& error);

}  // namespace spinwatch::platform
