/*
 * Implements the Camera interface with empty bodies and no state, so calls can come in any order
 * and a value that was set cannot be read back.
 */
#pragma once
// A camera double to derive from: every operation does nothing, so a double overrides only
// what its test looks at.

#include "camera/Camera.h"

#include <cstdint>
#include <string>

namespace test_support {

class InertCamera : public Camera {
public:
    void connect() override { }
    void disconnect() override { }
    void startAcquisition() override { }
    void stopAcquisition() override { }
    void setWidth(std::int32_t) override { }
    void setHeight(std::int32_t) override { }
    void setParameterA(std::uint32_t) override { }
    void setParameterB(std::uint32_t) override { }
    std::string getName() const override { return "inert"; }
    // The getters leave the output argument untouched, so a caller sees whatever it held before
    // and should initialise it.
    void getBoolean(const std::string&, bool&) const override { }
    void getInteger(const std::string&, std::int64_t&) const override { }
    void getFloat(const std::string&, double&) const override { }
    void getString(const std::string&, std::string&) const override { }
    void setBoolean(const std::string&, const bool&) override { }
    void setInteger(const std::string&, const std::int64_t&) override { }
    void setFloat(const std::string&, const double&) override { }
    void setString(const std::string&, const std::string&) override { }

protected:
    // Protected, so an object can only be created as part of a derived double and not deleted
    // through a pointer to this class.
    InertCamera() = default;
    ~InertCamera() = default;
};

} // namespace test_support
