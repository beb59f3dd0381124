/*
 * Hands back the text that the error's own category supplies.
 */
#include "platform/system_message.h"

namespace spinwatch::platform {

std::string system_message(const std::error_code& error) { return error.message(); }

}  // namespace spinwatch::platform
