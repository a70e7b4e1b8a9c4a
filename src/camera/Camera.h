#pragma once

#include <cstdint>
#include <string>

/// One camera that a camera library has handed out, behind its library handle: what the rest of
/// the adapter may do with a camera. Every failure of the library raises; the kinds say which
/// exception.
///
/// Ownership: created as its concrete kind and held by shared_ptr made for that kind; the
/// connection strategy of the camera's port is its only owner, everything else refers to it
/// weakly (or, for ACTION commands, by its handle). The destructor is protected and not virtual:
/// nobody deletes a camera through this interface. Takes no lock; calls on one camera must not
/// overlap.
class Camera {
public:
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual void startAcquisition() = 0;
    virtual void stopAcquisition() = 0;
    virtual void setWidth(std::int32_t width) = 0;
    virtual void setHeight(std::int32_t height) = 0;
    /// Reserved settings without a meaning yet: both kinds ignore them.
    virtual void setParameterA(std::uint32_t value) = 0;
    virtual void setParameterB(std::uint32_t value) = 0;
    /// The name that the library's info record gives now; nothing is kept.
    virtual std::string getName() const = 0;

    /// The typed parameters by name. A getter leaves `value` as it was when the library fails
    /// (a number may have been written by the library itself).
    virtual void getBoolean(const std::string& name, bool& value) const = 0;
    virtual void getInteger(const std::string& name, std::int64_t& value) const = 0;
    virtual void getFloat(const std::string& name, double& value) const = 0;
    virtual void getString(const std::string& name, std::string& value) const = 0;
    virtual void setBoolean(const std::string& name, const bool& value) = 0;
    virtual void setInteger(const std::string& name, const std::int64_t& value) = 0;
    virtual void setFloat(const std::string& name, const double& value) = 0;
    virtual void setString(const std::string& name, const std::string& value) = 0;

protected:
    Camera() = default;
    ~Camera() = default;
};
