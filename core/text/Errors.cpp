/*
 * Recovers a captured exception's text by rethrowing it, since exception_ptr exposes no type
 * itself.
 */
#include "core/text/Errors.h"

namespace vorn {

std::string MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace vorn
