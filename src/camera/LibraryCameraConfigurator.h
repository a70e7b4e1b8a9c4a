#pragma once

#include "camera/CameraConfigurator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

/// The typed parameter functions of one camera library, in the form both libraries share, and
/// what the configurator needs to know of the library's cameras and failures.
struct CameraParameterLibrary {
    std::int32_t (*getString)(std::uint64_t camera, const char* name, const char** value);
    std::int32_t (*setString)(std::uint64_t camera, const char* name, const char* value);
    std::int32_t (*getInteger)(std::uint64_t camera, const char* name, std::int64_t* value);
    std::int32_t (*setInteger)(std::uint64_t camera, const char* name, std::int64_t value);
    std::int32_t (*getFloat)(std::uint64_t camera, const char* name, double* value);
    std::int32_t (*setFloat)(std::uint64_t camera, const char* name, double value);
    std::int32_t (*getBoolean)(std::uint64_t camera, const char* name, std::int32_t* value);
    std::int32_t (*setBoolean)(std::uint64_t camera, const char* name, std::int32_t value);
    std::int32_t (*getEnumeration)(std::uint64_t camera, const char* name, const char** entry);
    std::int32_t (*setEnumeration)(std::uint64_t camera, const char* name, const char* entry);
    std::int32_t (*executeCommand)(std::uint64_t camera, const char* name);
    /// Raises the library's error-code failure for a nonzero status.
    void (*raiseError)(std::int32_t status);
    /// The library handle of `camera` when it is of the library's own camera kind.
    std::optional<std::uint64_t> (*handleOf)(const Camera& camera);
    /// The XAVException's text when no live camera of that kind is bound.
    const char* noCameraText;
};

/// A camera configurator over one camera library: the value texts are converted here, once for
/// both libraries, and every operation calls the library with the handle of the bound camera,
/// which it holds for the length of the call.
///
/// Conversions: integers and floats are read from the host's text as a standard input stream
/// reads them (ValueText.h), booleans are exactly "True" or "False"; a text that does not
/// convert is XAVException "Value cannot be parsed", before the name or the camera is looked
/// at. A number is written in decimal, a float in printf's %g form, a boolean as "True" or
/// "False", a library text cut to 255 characters. A failed read leaves the host's buffer as it was.
class LibraryCameraConfigurator : public CameraConfigurator {
protected:
    /// `library` lives as long as the program; the host calls of the features hold `lock`.
    LibraryCameraConfigurator(const CameraParameterLibrary& library, std::shared_ptr<ConnectorLock> lock)
        : CameraConfigurator(std::move(lock)), library_(library)
    {
    }

private:
    void readString(char* value) override;
    void writeString(const char* value) override;
    void readInteger(char* value) override;
    void writeInteger(const char* value) override;
    void readFloat(char* value) override;
    void writeFloat(const char* value) override;
    void readBoolean(char* value) override;
    void writeBoolean(const char* value) override;
    void readEnumeration(char* value) override;
    void writeEnumeration(const char* value) override;
    void execute() override;

    /// Runs `call` with the handle of the bound camera and the parameter name, holding the
    /// camera meanwhile; a nonzero status raises the library's failure.
    template <typename Call> void callLibrary(Call call) const;

    const CameraParameterLibrary& library_;
};
