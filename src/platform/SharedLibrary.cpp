/*
 * Wraps one loadable module: load opens the path and keeps the handle, and a failure leaves the
 * handle null with the error's code and text.
 */
#include "platform/SharedLibrary.h"

namespace os = quor::templates::platform::os;

SharedLibrary::SharedLibrary(const char* path, bool freeOnDestroy, bool loadNow)
    : freeOnDestroy_(freeOnDestroy), path_(path)
{
    if (loadNow)
        load();
}

SharedLibrary::~SharedLibrary()
{
    if (freeOnDestroy_)
        unload();
}

void SharedLibrary::load()
{
    if (handle_ != nullptr)
        return;
    handle_ = os::loadLibrary(path_.c_str(), lastError_);
    // Success clears the text left by an earlier failed attempt.
    errorText_ = handle_ != nullptr ? std::string() : formatLastError();
}

std::int32_t SharedLibrary::unload()
{
    if (handle_ == nullptr)
        return 0;
    // On failure the handle is kept, so a later unload tries again.
    if (!os::freeLibrary(handle_))
        return -1;
    handle_ = nullptr;
    return 0;
}

std::string SharedLibrary::formatLastError() const { return os::errorText(lastError_); }

std::shared_ptr<SharedLibrary> makeSharedLibrary(const char* path)
{
    return std::make_shared<SharedLibrary>(path, true, true);
}

void* getLibrarySymbol(os::ModuleHandle module, const char* name)
{
    return module != nullptr ? os::findSymbol(module, name) : nullptr;
}
