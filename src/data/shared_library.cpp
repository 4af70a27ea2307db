/*
 * Opens a library with dlopen and records any failed lookup, so a caller can do its lookups first
 * and ask Error once.
 */
#include "data/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace trovian {

namespace {

enum LibraryFault { kNotInstalled = 1, kTooOld = 2 };

}  // namespace

std::string SharedLibrary::Category::message(int value) const {
    return soname_ + (value == kTooOld ? " is older than the program needs" : " is not installed");
}

SharedLibrary::SharedLibrary(std::string soname)
    : soname_(std::move(soname)), handle_(dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::Symbol SharedLibrary::Find(const char* name) {
    void* address = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    if (address == nullptr) complete_ = false;
    return Symbol(address);
}

std::error_code SharedLibrary::Error() const {
    // The missing library is tested first, because Find clears complete_ for a null handle too and
    // the fault would read as too old.
    if (handle_ == nullptr) return {kNotInstalled, category_};
    if (!complete_) return {kTooOld, category_};
    return {};
}

}  // namespace trovian
