/*
 * Throws a Failure by value, moving both strings into it.
 */
#include "output/template/lang/lib/failure.h"

namespace spinwatch::lang::lib {

void fail(std::string kind, std::string message) {
    throw Failure(std::move(kind), std::move(message));
}

}  // namespace spinwatch::lang::lib
